/*
 * Rebuilds each draw object's working values from its base values and effect lists, then hands
 * them to the picture or font layer. Update chooses the frame and the moment of baking,
 * ApplyEffects runs the lists, and DrawSelf draws with the values it is given. SetDrawEffect and
 * AddDrawEffect finish with SortTimed, because Update compares the counter with the end frame
 * computed there.
 */
#include "src/talk/IDrawObject.h"

#include <algorithm>
#include <stdexcept>

#include "src/talk/IDrawPhysicalLayer.h"
#include "src/talk/IFontPhysicalLayer.h"
#include "src/talk/TalkNumber.h"

void IDrawObject::ApplyEffects(int t) {
  work_ = base_;
  const uint32_t at = t < 0 ? 0 : uint32_t(t);
  if (timed_) {
    if (!final_) {
      ApplyEffectList(*timed_, work_, at);
    } else {
      // Baking carries position and colour into the base, not width or height. The list is dropped
      // afterwards, so later frames start from the baked values.
      for (const DrawEffectPtr& e : *timed_) {
        e->ApplyFinal(work_);
        base_.x = work_.x;
        base_.y = work_.y;
        base_.color = work_.color;
      }
      timed_.reset();
      final_ = false;
    }
  }
  if (persistent_) {
    // Applied after any baking and only to the working values, with time counted from the effect's
    // own start: start 10 at frame 25 passes 15.
    for (const DrawEffectPtr& e : *persistent_) {
      if (e->GetStart() <= at) e->Apply(work_, at - e->GetStart());
    }
  }
}

void IDrawObject::ClearEffect() {
  timed_.reset();
  persistent_.reset();
  counter_ = 0;
  final_ = false;
}

void IDrawObject::SortTimed() {
  if (!timed_) return;
  // Ends 30 and 10 become 10, 30 and give end frame 30. Equal ends keep their order in the list,
  // which is also the order of baking.
  std::stable_sort(timed_->begin(), timed_->end(),
                   [](const DrawEffectPtr& a, const DrawEffectPtr& b) { return a->GetEnd() < b->GetEnd(); });
  endFrame_ = timed_->empty() ? 0 : int(timed_->back()->GetEnd());
}

void IDrawObject::SetDrawEffect(const DrawEffect& effect) {
  counter_ = 0;
  final_ = false;
  timed_ = effect.GetTimed();
  persistent_ = effect.GetPersistent();
  SortTimed();
}

namespace {

void AppendList(DrawEffectListPtr& own, const DrawEffectListPtr& added) {
  if (!added) return;
  if (!own) {
    own = added;
    return;
  }
  // Through a copy: the list added may be this very list.
  const DrawEffectList copy(*added);
  own->insert(own->end(), copy.begin(), copy.end());
}

}  // namespace

void IDrawObject::AddDrawEffect(const DrawEffect& effect) {
  final_ = false;
  AppendList(timed_, effect.GetTimed());
  AppendList(persistent_, effect.GetPersistent());
  SortTimed();
}

void IDrawObject::Update(bool skip) {
  // The test precedes the count: with end frame 30 and the counter at 0, the 31st call bakes.
  if (skip || counter_ == endFrame_) final_ = true;
  ApplyEffects(counter_);
  ++counter_;
}

void IDrawObject::SetColorARGB(uint32_t color) { base_.color = color; }

CADVPoint IDrawObject::GetPos() const { return CADVPoint(base_.x, base_.y); }

void IDrawObject::SetPos(float x, float y) {
  base_.x = x;
  base_.y = y;
}

void IDrawObject::SetColor(const char* text) {
  uint32_t color = 0;
  if (!TalkNumber::Parse32(text, false, &color)) {
    throw std::invalid_argument(std::string("SetColor: not a 32-bit colour number: ") + (text ? text : "(nil)"));
  }
  SetColorARGB(color);
}

ImageDrawObject::ImageDrawObject(CTexture* texture, const CADVRect& source, const CADVPoint& position, uint32_t color,
                                 bool mirror)
    : texture_(texture), source_(source), mirror_(mirror) {
  SetBaseRect(position.Px, position.Py, source.Sx, source.Sy);
  base_.color = color;
  // Makes the working values usable before the first Update.
  work_ = base_;
}

void ImageDrawObject::DrawSelf(IDrawPhysicalLayer& draw, IFontPhysicalLayer&, const stDrawWork& work) {
  if (oneShot_) {
    // Moved out and cleared before the call, so the action may set a new one without it being
    // lost.
    auto action = std::move(oneShot_);
    oneShot_ = nullptr;
    action();
  }
  draw.DrawRotated(texture_, CADVRect(work.x, work.y, work.width, work.height), source_, work.color, angle_, mirror_);
}

TextDrawObject::TextDrawObject(const CADVPoint& position, const char* character, int length)
    : text_(character, size_t(std::max(0, std::min(length, 2)))) {
  SetBaseRect(position.Px, position.Py, 0, 0);
  work_ = base_;
}

void TextDrawObject::DrawSelf(IDrawPhysicalLayer&, IFontPhysicalLayer& font, const stDrawWork& work) {
  font.DrawChar(text_.c_str(), work.x, work.y, work.color);
}

void TextChangeObject::DrawSelf(IDrawPhysicalLayer&, IFontPhysicalLayer& font, const stDrawWork&) {
  font.SetColor(color_);
  // Checked before narrowing: 65566 would otherwise wrap to size 30. The colour is set either way.
  if (size_ >= 0 && size_ <= 0xFFFF) font.SelectFont(uint16_t(size_), id_);
}
