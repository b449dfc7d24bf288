/*
 * Shows or hides a tile-like block by stepping its alpha according to the nearest player's
 * distance. Update measures that distance first, then sets the sprite's colour; the solid box is
 * listed whatever the alpha.
 */
#include "src/objects/CActObjNearBikkuri.h"

#include <algorithm>

#include "src/stage/ActorFields.h"
#include "src/stage/CActMap.h"

void CActObjNearBikkuri::Setup(void*) {
  // A chip number outside the table picks no entry: the block is then drawn as nothing.
  MakeSprite(kMapChipImage, CActMap::AnimTable(), CActMap::kGridChips);
  alpha_ = 0;
  SetAnimation(mode_);
  SetStandardTileBox();
}

void CActObjNearBikkuri::Update() {
  ClearFlags();
  SetFlag(kFlagTerrain);
  FindNearestPlayerAxis();
  const float reach = static_cast<float>(placementInt1_);
  if (nearestAbsDX_ <= reach && nearestAbsDY_ <= reach) {
    if (alpha_ >= placementInt2_) alpha_ += kFadeIn;
    alpha_ = std::min(alpha_, 255);
  } else {
    if (alpha_ >= 0) alpha_ -= kFadeOut;
    alpha_ = std::max(alpha_, 0);
  }
  // The clamps above keep alpha within 0 to 255, so it fits the top byte: 128 gives 0x80FFFFFF.
  if (sprite_) sprite_->SetColour(static_cast<uint32_t>(alpha_) << 24 | 0xFFFFFFu);
  AddSolidBox(&CActMap::PushOutOfSolid);
  AdvanceSprite();
}

void CActObjNearBikkuri::VisitFields(IFieldVisitor& f) const {
  CActObject::VisitFields(f);
  f.Field("alpha", alpha_);
}
