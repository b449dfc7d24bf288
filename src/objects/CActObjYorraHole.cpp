#include "src/objects/CActObjYorraHole.h"

#include "src/stage/ActorFields.h"

namespace {

const stAnimEntry kHole[1] = {
    {0, 1, 880, 120, 1, 40, 40, 80, 80, 80, 80, 32767, 1, 0, {0, 0}},
};

}  // namespace

void CActObjYorraHole::Setup(void*) {
  MakeSprite(kObjectImage, kHole, 1);
  ApplyAlpha();
  SetBodyRect(-26.0f, -29.0f, 26.0f, 29.0f);
}

void CActObjYorraHole::ApplyAlpha() {
  // The colour is part of the simulated sprite, so it follows the alpha here rather than in the draw.
  if (sprite_) sprite_->SetColour(static_cast<uint32_t>(alpha_) << 24 | 0xFFFFFFu);
}

void CActObjYorraHole::Update() {
  CActObject::Update();
  animationCounter_ += 1.0f;
  if (animationCounter_ > kShownFrames) {
    alpha_ -= kFadeOut;
    if (alpha_ <= 0) {
      alpha_ = 0;
      Kill();
    }
  }
  ApplyAlpha();
  AddSolidBox(nullptr);
  AdvanceSprite();
}

void CActObjYorraHole::VisitFields(IFieldVisitor& f) const {
  CActObject::VisitFields(f);
  f.Field("alpha", alpha_);
}
