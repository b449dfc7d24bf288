#pragma once
// Draw effects: small timed changes of a draw object's position or colour, applied frame by frame on top
// of its base values. An effect is stateless once built: its change at frame t depends only on t and its
// constants, so one effect may be shared by many objects. DrawEffect is the list a script builds.
#include <cstdint>
#include <memory>
#include <vector>

#include "src/talk/ADVAllocator.h"

// The values effects change: x, y of the rectangle (width and height are left alone) and the ARGB colour.
struct stDrawWork {
  float x = 0, y = 0, width = 0, height = 0;
  uint32_t color = 0xFFFFFFFFu;
};

class IDrawEffectObject {
 public:
  IDrawEffectObject(uint32_t start, uint32_t duration) : start_(start), end_(start + duration), duration_(duration) {}
  virtual ~IDrawEffectObject() = default;
  // The change after elapsed + 1 frames (elapsed = frame - start).
  virtual void Apply(stDrawWork& work, uint32_t elapsed) const = 0;
  // The complete change.
  virtual void ApplyFinal(stDrawWork& work) const = 0;

  uint32_t GetStart() const { return start_; }
  uint32_t GetEnd() const { return end_; }
  uint32_t GetDuration() const { return duration_; }

 protected:
  uint32_t start_, end_, duration_;
};

using DrawEffectPtr = std::shared_ptr<const IDrawEffectObject>;
// A list of effects; shared by the DrawEffect values and draw objects that hold it.
using DrawEffectList = std::vector<DrawEffectPtr, ADV_allocator<DrawEffectPtr>>;
using DrawEffectListPtr = std::shared_ptr<DrawEffectList>;

// Applies a list at time t: effects not started are skipped, running ones Apply, finished ones ApplyFinal.
void ApplyEffectList(const DrawEffectList& list, stDrawWork& work, uint32_t t);

class MoveDrawEffectObject : public IDrawEffectObject {
 public:
  MoveDrawEffectObject(uint32_t start, uint32_t duration, int32_t dx, int32_t dy);
  void Apply(stDrawWork& work, uint32_t elapsed) const override;
  void ApplyFinal(stDrawWork& work) const override;

 private:
  int32_t dx_, dy_;
  float rateX_ = 0, rateY_ = 0;
};

class AlphaDrawEffectObject : public IDrawEffectObject {
 public:
  AlphaDrawEffectObject(uint32_t start, uint32_t duration, int32_t delta);
  void Apply(stDrawWork& work, uint32_t elapsed) const override;
  void ApplyFinal(stDrawWork& work) const override;

 private:
  int32_t delta_;
  float rate_ = 0;
};

class ColorDrawEffectObject : public IDrawEffectObject {
 public:
  ColorDrawEffectObject(uint32_t start, uint32_t duration, int32_t delta);
  void Apply(stDrawWork& work, uint32_t elapsed) const override;
  void ApplyFinal(stDrawWork& work) const override;

 private:
  int32_t delta_;
  float rate_ = 0;
};

// Runs an inner timed list `count` times; the inner time wraps at period + 1.
class LoopDrawEffectObject : public IDrawEffectObject {
 public:
  LoopDrawEffectObject(uint32_t start, uint32_t count, DrawEffectListPtr inner);
  void Apply(stDrawWork& work, uint32_t elapsed) const override;
  void ApplyFinal(stDrawWork& work) const override;
  uint32_t GetPeriod() const { return period_; }

 private:
  uint32_t count_, period_;
  DrawEffectListPtr inner_;
};

// A loop that never ends and is never baked.
class PersistentLoopDrawEffectObject : public IDrawEffectObject {
 public:
  PersistentLoopDrawEffectObject(uint32_t start, DrawEffectListPtr inner);
  void Apply(stDrawWork& work, uint32_t elapsed) const override;
  void ApplyFinal(stDrawWork&) const override {}
  uint32_t GetPeriod() const { return period_; }

 private:
  uint32_t period_;
  DrawEffectListPtr inner_;
};

// The script's effect builder: a timed and a persistent list, each made on first use. Copies share both.
class DrawEffect {
 public:
  DrawEffect() = default;
  // Makes the timed list with room for `reserve` effects.
  explicit DrawEffect(uint32_t reserve);
  virtual ~DrawEffect() = default;

  void move(uint32_t start, uint32_t duration, int32_t dx, int32_t dy, int32_t spare);
  void movePersistent(uint32_t start, uint32_t duration, int32_t dx, int32_t dy, int32_t spare);
  void alpha(uint32_t start, uint32_t duration, int32_t delta, int32_t spare);
  void alphaPersistent(uint32_t start, uint32_t duration, int32_t delta, int32_t spare);
  void color(uint32_t start, uint32_t duration, int32_t delta, int32_t spare);
  void colorPersistent(uint32_t start, uint32_t duration, int32_t delta, int32_t spare);
  // Only the inner timed list counts (shared, not copied); its persistent list is ignored.
  void loop(uint32_t start, uint32_t count, const DrawEffect& inner);
  void loopPersistent(uint32_t start, const DrawEffect& inner);

  const DrawEffectListPtr& GetTimed() const { return timed_; }
  const DrawEffectListPtr& GetPersistent() const { return persistent_; }

 private:
  static void Append(DrawEffectListPtr& list, DrawEffectPtr effect);
  // An inner list for a loop: the inner's own, or an empty one shared from now on.
  static DrawEffectListPtr InnerOf(const DrawEffect& inner);

  DrawEffectListPtr timed_, persistent_;
};
