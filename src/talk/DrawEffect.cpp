/*
 * Turns a frame number into a change of position or colour, added to a stDrawWork that must
 * already hold the base values. ApplyEffectList hands each started effect either its elapsed time
 * or its final call, and the loops call the same function again on an inner list with a wrapped
 * time. An effect adds its total change since its start, not one frame's step, so applying a list
 * twice to the same work counts the change twice. The DrawEffect methods only build: they append
 * objects to a timed or a persistent list.
 */
#include "src/talk/DrawEffect.h"

#include <algorithm>
#include <cmath>

namespace {

// Truncation toward zero that stays defined for rates run far past their duration (persistent effects).
int64_t Trunc(float v) {
  // NaN is the one value unequal to itself; it would pass the limits below and has no defined
  // integer cast. The limit stays under 2^63 (about 9.22e18), so the cast cannot overflow.
  if (!(v == v)) return 0;
  const float limit = 9.0e18f;
  return static_cast<int64_t>(std::max(-limit, std::min(limit, v)));
}

uint32_t ClampByte(int64_t v) { return static_cast<uint32_t>(std::max<int64_t>(0, std::min<int64_t>(255, v))); }

// The shift binds tighter than the "|", so only the clamped sum lands in the top byte. 0xF0FFFFFF
// with delta 32 gives 240 + 32 = 272, clamped to 255: 0xFFFFFFFF.
uint32_t AddAlpha(uint32_t color, int64_t delta) {
  return (color & 0x00FFFFFFu) | ClampByte(int64_t(color >> 24) + delta) << 24;
}

// Each channel is clamped by itself, so none carries into its neighbour, and alpha is kept.
// 0xFF102030 with delta -32 gives 0xFF000010.
uint32_t AddRgb(uint32_t color, int64_t delta) {
  for (int shift : {0, 8, 16}) {  // blue, green, red
    const uint32_t c = ClampByte(int64_t(color >> shift & 0xFF) + delta);
    color = (color & ~(0xFFu << shift)) | c << shift;
  }
  return color;
}

// A zero duration gives rate 0 instead of a division by zero; in ApplyEffectList such an effect
// goes straight to ApplyFinal, which does not use the rate.
float Rate(int32_t delta, uint32_t duration) { return duration == 0 ? 0.0f : float(delta) / float(duration); }

uint32_t PeriodOf(const DrawEffectListPtr& list) {
  uint32_t period = 0;
  if (list) {
    for (const DrawEffectPtr& e : *list) period = std::max(period, e->GetEnd());
  }
  return period;
}

}  // namespace

// With start 10 and duration 5, frames 10 to 14 call Apply with elapsed 0 to 4, and frame 15
// onwards calls ApplyFinal. Effects run in list order, which matters for colours because every
// step clamps. The list must hold no null pointers.
void ApplyEffectList(const DrawEffectList& list, stDrawWork& work, uint32_t t) {
  for (const DrawEffectPtr& e : list) {
    if (t < e->GetStart()) continue;
    if (t < e->GetEnd()) {
      e->Apply(work, t - e->GetStart());
    } else {
      e->ApplyFinal(work);
    }
  }
}

MoveDrawEffectObject::MoveDrawEffectObject(uint32_t start, uint32_t duration, int32_t dx, int32_t dy)
    : IDrawEffectObject(start, duration), dx_(dx), dy_(dy), rateX_(Rate(dx, duration)), rateY_(Rate(dy, duration)) {}

// The + 1 makes the first frame move already and the last one reach the full distance: dx 10 over
// 4 frames gives 2, 5, 7, 10. Truncation keeps the offset in whole units.
void MoveDrawEffectObject::Apply(stDrawWork& work, uint32_t elapsed) const {
  const float k = float(elapsed) + 1.0f;
  work.x += float(Trunc(rateX_ * k));
  work.y += float(Trunc(rateY_ * k));
}

// Uses the stored integers, so rounding in the rates does not reach the resting position.
void MoveDrawEffectObject::ApplyFinal(stDrawWork& work) const {
  work.x += float(dx_);
  work.y += float(dy_);
}

AlphaDrawEffectObject::AlphaDrawEffectObject(uint32_t start, uint32_t duration, int32_t delta)
    : IDrawEffectObject(start, duration), delta_(delta), rate_(Rate(delta, duration)) {}

void AlphaDrawEffectObject::Apply(stDrawWork& work, uint32_t elapsed) const {
  work.color = AddAlpha(work.color, Trunc(rate_ * (float(elapsed) + 1.0f)));
}

void AlphaDrawEffectObject::ApplyFinal(stDrawWork& work) const { work.color = AddAlpha(work.color, delta_); }

ColorDrawEffectObject::ColorDrawEffectObject(uint32_t start, uint32_t duration, int32_t delta)
    : IDrawEffectObject(start, duration), delta_(delta), rate_(Rate(delta, duration)) {}

void ColorDrawEffectObject::Apply(stDrawWork& work, uint32_t elapsed) const {
  work.color = AddRgb(work.color, Trunc(rate_ * (float(elapsed) + 1.0f)));
}

void ColorDrawEffectObject::ApplyFinal(stDrawWork& work) const { work.color = AddRgb(work.color, delta_); }

// period_ is declared before inner_, so it is computed before the pointer is moved away. It is
// measured only here: effects added later to the shared inner list do not lengthen it.
LoopDrawEffectObject::LoopDrawEffectObject(uint32_t start, uint32_t count, DrawEffectListPtr inner)
    : IDrawEffectObject(start, 0), count_(count), period_(PeriodOf(inner)), inner_(std::move(inner)) {
  // The base was built with duration 0 because the period was not known yet, so both the duration
  // and the end are set again here.
  duration_ = period_ * count_;
  end_ = start_ + duration_;
}

// With period 10 the cycle is 11: elapsed 10 gives inner time 10, where every inner effect is
// finished, and elapsed 11 starts again at 0. An empty list has period 0 and cycle 1, so the
// modulo never divides by zero.
void LoopDrawEffectObject::Apply(stDrawWork& work, uint32_t elapsed) const {
  if (!inner_) return;
  // In 64 bits: a period of 0xFFFFFFFF must not wrap the cycle to 0.
  const uint64_t cycle = uint64_t(period_) + 1;
  ApplyEffectList(*inner_, work, uint32_t(elapsed % cycle));
}

// The inner changes are added once, whatever the count, because passes do not accumulate.
void LoopDrawEffectObject::ApplyFinal(stDrawWork& work) const {
  if (!inner_) return;
  for (const DrawEffectPtr& e : *inner_) e->ApplyFinal(work);
}

// Its end equals its start, so ApplyEffectList would reach only the empty ApplyFinal; to show
// anything, Apply must be called directly.
PersistentLoopDrawEffectObject::PersistentLoopDrawEffectObject(uint32_t start, DrawEffectListPtr inner)
    : IDrawEffectObject(start, 0), period_(PeriodOf(inner)), inner_(std::move(inner)) {}

void PersistentLoopDrawEffectObject::Apply(stDrawWork& work, uint32_t elapsed) const {
  if (!inner_) return;
  ApplyEffectList(*inner_, work, uint32_t(elapsed % (uint64_t(period_) + 1)));
}

DrawEffect::DrawEffect(uint32_t reserve) : timed_(MakeADV<DrawEffectList>()) {
  // A script may ask for any count: the room is only a hint, so a huge one is not honoured.
  timed_->reserve(std::min<uint32_t>(reserve, 1024));
}

// The list is taken by reference so that the first effect also sets the member. A DrawEffect
// copied before that holds a null pointer and later makes a list of its own.
void DrawEffect::Append(DrawEffectListPtr& list, DrawEffectPtr effect) {
  if (!list) list = MakeADV<DrawEffectList>();
  list->push_back(std::move(effect));
}

// A list made here is not stored in the inner, so effects added to that inner afterwards do not
// reach the loop.
DrawEffectListPtr DrawEffect::InnerOf(const DrawEffect& inner) {
  return inner.timed_ ? inner.timed_ : MakeADV<DrawEffectList>();
}

// The last parameter is ignored, here and in the alpha and colour methods.
void DrawEffect::move(uint32_t start, uint32_t duration, int32_t dx, int32_t dy, int32_t) {
  Append(timed_, MakeADV<MoveDrawEffectObject>(start, duration, dx, dy));
}
void DrawEffect::movePersistent(uint32_t start, uint32_t duration, int32_t dx, int32_t dy, int32_t) {
  Append(persistent_, MakeADV<MoveDrawEffectObject>(start, duration, dx, dy));
}
void DrawEffect::alpha(uint32_t start, uint32_t duration, int32_t delta, int32_t) {
  Append(timed_, MakeADV<AlphaDrawEffectObject>(start, duration, delta));
}
void DrawEffect::alphaPersistent(uint32_t start, uint32_t duration, int32_t delta, int32_t) {
  Append(persistent_, MakeADV<AlphaDrawEffectObject>(start, duration, delta));
}
void DrawEffect::color(uint32_t start, uint32_t duration, int32_t delta, int32_t) {
  Append(timed_, MakeADV<ColorDrawEffectObject>(start, duration, delta));
}
void DrawEffect::colorPersistent(uint32_t start, uint32_t duration, int32_t delta, int32_t) {
  Append(persistent_, MakeADV<ColorDrawEffectObject>(start, duration, delta));
}
void DrawEffect::loop(uint32_t start, uint32_t count, const DrawEffect& inner) {
  Append(timed_, MakeADV<LoopDrawEffectObject>(start, count, InnerOf(inner)));
}
void DrawEffect::loopPersistent(uint32_t start, const DrawEffect& inner) {
  Append(persistent_, MakeADV<PersistentLoopDrawEffectObject>(start, InnerOf(inner)));
}
