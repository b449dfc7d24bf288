/*
 * Lays parsed markup out as child objects and treats them as one: drawing, effects, colour and
 * moves are passed on to each child. For a revealed message, Layout sends the elements through
 * Element, which sets the frame each appears on and moves countdown_ forward as a cursor. Layout
 * then turns that cursor into the number of frames left to run, which Update lowers while it
 * applies the children's effects.
 */
#include "src/talk/StringDrawObject.h"

#include <algorithm>
#include <cstring>

#include "src/talk/IFontPhysicalLayer.h"

StringDrawObject::StringDrawObject(const CADVPoint& position) {
  SetBaseRect(position.Px, position.Py, 0, 0);
  work_ = base_;
}

CADVRect StringDrawObject::Layout(IFontPhysicalLayer& font, const stTextParam& param,
                                  const MessageStructures& structures) {
  // Children are appended to those already held, so a second call would add to the first layout.
  return LayoutMessage(param, font, base_.x, base_.y, 0xFFFFFFFFu, structures,
                       [this](eMessageType, const char*, int, const DrawObjectPtr& o) { children_.push_back(o); });
}

void StringDrawObject::ApplyEffects(int t) {
  for (const DrawObjectPtr& c : children_) c->ApplyEffects(t);
}

void StringDrawObject::DrawSelf(IDrawPhysicalLayer& draw, IFontPhysicalLayer& font, const stDrawWork&) {
  // Each child draws with its own work state; the composite's is ignored.
  for (const DrawObjectPtr& c : children_) c->DrawSelf(draw, font, c->GetWork());
}

void StringDrawObject::ClearEffect() {
  for (const DrawObjectPtr& c : children_) c->ClearEffect();
}

void StringDrawObject::SetDrawEffect(const DrawEffect& effect) {
  for (const DrawObjectPtr& c : children_) c->SetDrawEffect(effect);
}

void StringDrawObject::AddDrawEffect(const DrawEffect& effect) {
  for (const DrawObjectPtr& c : children_) c->AddDrawEffect(effect);
}

void StringDrawObject::SetColorARGB(uint32_t color) {
  IDrawObject::SetColorARGB(color);
  for (const DrawObjectPtr& c : children_) c->SetColorARGB(color);
}

void StringDrawObject::SetPos(float x, float y) {
  // Taken before the base class moves the object, as the children shift by this difference to keep
  // their layout.
  const float dx = x - base_.x, dy = y - base_.y;
  IDrawObject::SetPos(x, y);
  for (const DrawObjectPtr& c : children_) {
    const CADVPoint p = c->GetPos();
    c->SetPos(p.Px + dx, p.Py + dy);
  }
}

SentStringDrawObject::SentStringDrawObject(const CADVPoint& position, const stTextParam* param)
    : StringDrawObject(position), param_(param) {}

namespace {

// The two-byte marks after which a message pauses.
bool IsPunctuation(const char* bytes, int count) {
  if (count != 2) return false;
  for (const char* mark : {"、", "。", "？", "！", "♪", "…"}) {
    if (std::strlen(mark) == 2 && std::memcmp(mark, bytes, 2) == 0) return true;
  }
  return false;
}

// Invisible until frame `at` of the message's counter, fully opaque from then on.
void Appear(IDrawObject& object, int at) {
  DrawEffect effect;
  effect.alpha(0, 0, -255, 0);
  effect.alpha(uint32_t(std::max(0, at)), 0, 255, 0);
  object.SetDrawEffect(effect);
}

}  // namespace

void SentStringDrawObject::Element(eMessageType kind, const char* bytes, int count, const DrawObjectPtr& object) {
  const stTextParam& p = *param_;
  int delay = 0;
  bool punctuation = false;
  if (kind == MESSAGE_TEXT) {
    punctuation = IsPunctuation(bytes, count);
    delay = punctuation ? p.punctuationWait : p.framesPerChar;
  } else if (kind == MESSAGE_ICON) {
    delay = p.framesPerChar;
  }
  // With framesPerChar 2 and punctuationWait 10, a mark at frame 6 leaves countdown_ at 16. A
  // second mark takes it back to 6, then on to 8 for itself, and the next character comes at 18.
  if (lastPunctuation_ && punctuation) {
    // In a run of marks only the last one waits: the previous mark keeps its frame, the wait moves on.
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
      if (dynamic_cast<TextDrawObject*>(it->get()) == nullptr) continue;
      countdown_ -= p.punctuationWait;
      Appear(**it, countdown_);
      countdown_ += p.framesPerChar;
      break;
    }
  }
  Appear(*object, countdown_);
  countdown_ += delay;
  lastPunctuation_ = punctuation;
  children_.push_back(object);
  // An element without a delay shares its frame with the next one and adds nothing for Layout to
  // take back.
  if (delay != 0) lastDelay_ = delay;
}

CADVRect SentStringDrawObject::Layout(IFontPhysicalLayer& font, uint32_t color, int minimumCountdown,
                                      const MessageStructures& structures) {
  minimumCountdown_ = minimumCountdown;
  countdown_ = param_->framesPerChar;
  lastDelay_ = 0;
  lastPunctuation_ = false;
  const CADVRect extent = LayoutMessage(
      *param_, font, base_.x, base_.y, color, structures,
      [this](eMessageType kind, const char* bytes, int count, const DrawObjectPtr& o) { Element(kind, bytes, count, o); });
  // The wait after the last delayed element is dropped. Two plain characters at 2 frames each
  // appear at 2 and 4 and leave 6; with autoTrail 30 this gives 6 - 2 + 30 = 34.
  countdown_ = std::max(countdown_ - lastDelay_ + param_->autoTrail, minimumCountdown_);
  return extent;
}

void SentStringDrawObject::Update(bool skip) {
  if (skip) {
    for (const DrawObjectPtr& c : children_) c->SetFinal();
    final_ = true;
  } else if (counter_ == endFrame_) {
    final_ = true;
  }
  // Children run on the composite's counter, the clock their appearance frames were set for.
  for (const DrawObjectPtr& c : children_) c->ApplyEffects(counter_);
  ++counter_;
  if (countdown_ > 0) {
    if (skip) {
      countdown_ = 0;
    } else {
      --countdown_;
      // Outside auto mode the trail is cut: from 34 with autoTrail 30, the fifth update reaches 29
      // and drops to 0.
      if (!param_->autoMode && countdown_ < param_->autoTrail) countdown_ = 0;
    }
  }
}

int SentStringDrawObject::GetRevealCountdown() const {
  // The parameters are read afresh here, so leaving auto mode during the trail gives 0 even before
  // the next Update.
  return param_->autoMode || countdown_ >= param_->autoTrail ? countdown_ : 0;
}
