/*
 * Fades a map tile's picture by the nearest player's distance on each axis, and registers no box
 * while doing so.
 */
#include "src/objects/CActObjFakeBlock.h"

#include "src/stage/ActorFields.h"
#include "src/stage/CActMap.h"

void CActObjFakeBlock::Setup(void*) {
  // The map tiles' own pictures; with the tiles' depth offset the sum is the objects' depth.
  MakeSprite(kMapChipImage, CActMap::AnimTable(), kPictureCount)->SetDepthOffset(CActMap::kSpriteDepth);
  alpha_ = 255;
  SetBodyRect(-20.0f, -20.0f, 20.0f, 20.0f);
  SetAnimation(mode_);
}

void CActObjFakeBlock::Update() {
  SetAnimation(mode_);
  FindNearestPlayerAxis();
  const float reach = static_cast<float>(placementInt1_);
  if (nearestAbsDX_ <= reach && nearestAbsDY_ <= reach) {
    // Tested before the step, so alpha ends just under the limit: with int2 at 100 it goes 101, 99
    // and stops.
    if (alpha_ >= placementInt2_) alpha_ -= kFadeStep;
    // A negative alpha would wrap to a nearly opaque one in the shift below.
    if (alpha_ < 1) alpha_ = 0;
  } else {
    if (alpha_ <= 253) alpha_ += kFadeStep;
    if (alpha_ > 254) alpha_ = 255;
  }
  if (sprite_) sprite_->SetColour(static_cast<uint32_t>(alpha_) << 24 | 0x00FFFFFFu);
  AdvanceSprite();
}

void CActObjFakeBlock::VisitFields(IFieldVisitor& f) const {
  CActObject::VisitFields(f);
  f.Field("alpha", alpha_);
}
