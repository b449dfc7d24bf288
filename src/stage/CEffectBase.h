#pragma once
// One short-lived decoration of stage play (sparks, rings, smoke, debris, confetti): its behaviour is picked
// by an integer kind 0..87. Effects live in the effect manager's fixed pool and are reused; they touch no
// collision and no other actor, and draw only through the draw-request queue, on layer 5.
//
// Randomness of looks (angles, tints, drift) comes from the visual generator, never from the game's random
// source: no effect's creation, length of life or spawning depends on it. The one exception, kind 75, draws
// the game's random source in its update, which runs in the simulation on every peer alike.
#include <cstdint>
#include <memory>
#include <string>

#include "src/shell/ITask.h"

class CActBase;
class CStateHash;
struct stEffectEntry;

class CEffectBase : public ITask {
 public:
  static constexpr int32_t kLastKind = 87;
  static constexpr int32_t kLayer = 5;
  static constexpr int32_t kSheet = 50;       // the additive effect sheet
  static constexpr int32_t kAlphaSheet = 49;  // kinds 85 and 86
  static constexpr float kDepth = 32767.0f;

  CEffectBase();

  // Ages by one, forgets an owner that is gone or killed, then runs the kind's step.
  void Update() override;
  void Init() override {}
  // Queues the kind's quads at its position minus the camera's.
  void Draw() override;
  // The effect has ended: still drawn this frame, returned to the pool at the manager's next sweep.
  void Kill() override { ended_ = 1; }
  bool IsEnded() const { return ended_ != 0; }

  virtual void SetPhase(int32_t phase) {
    phase_ = phase;
    phaseCounter_ = 0.0f;
  }
  // Every field to its resting value (visible, no owner, not ended, inactive); the pool entry stays.
  virtual void Reset();
  virtual void SetVelocity(float x, float y) {
    vx_ = x;
    vy_ = y;
  }
  virtual void SetPosition(float x, float y) {
    x_ = x;
    y_ = y;
  }
  virtual void SetSize(float w, float h) {
    w_ = w;
    h_ = h;
  }
  virtual void SetParamA(int32_t a) { a_ = a; }
  virtual void SetParamB(int32_t b) { b_ = b; }
  virtual void SetFloatA(float age) { t_ = age; }
  virtual void SetFloatB(float value) { floatB_ = value; }
  virtual void SetKind(int32_t kind) { kind_ = kind; }
  virtual void SetColor(int32_t red, int32_t green, int32_t blue, int32_t alpha) {
    red_ = red;
    green_ = green;
    blue_ = blue;
    alpha_ = alpha;
  }
  virtual void SetParamC(int32_t c) { c_ = c; }
  virtual void SetVisible(uint8_t flag) { visible_ = flag; }
  virtual float GetX() const { return x_; }
  virtual float GetY() const { return y_; }
  // Not owned: the effect forgets its owner once the owner is killed or gone.
  virtual void SetOwner(const std::shared_ptr<CActBase>& owner) { owner_ = owner; }
  virtual stEffectEntry* GetPoolNode() const { return entry_; }
  virtual void SetPoolNode(stEffectEntry* entry) { entry_ = entry; }

  int32_t GetKind() const { return kind_; }
  float GetAge() const { return t_; }
  int32_t GetParamA() const { return a_; }
  int32_t GetParamB() const { return b_; }
  int32_t GetParamC() const { return c_; }
  int32_t GetAlpha() const { return alpha_; }
  float GetVelocityX() const { return vx_; }
  float GetVelocityY() const { return vy_; }
  float GetWidth() const { return w_; }
  float GetHeight() const { return h_; }
  std::shared_ptr<CActBase> GetOwner() const { return owner_.lock(); }

  // Kind, age, ended flag and owner (by its actor serial): the part every peer shares whatever its visual
  // generator said.
  void HashSimulation(CStateHash& hash) const;
  // Everything, positions and tints included.
  void HashState(CStateHash& hash) const;
  // The simulation's share as text.
  void DumpState(std::string* out) const;

 private:
  // What a kind's step sees of its frame: the age after ageing, and the owner while it lives.
  struct stStep {
    float t;
    bool first;  // the first frame
    bool even;   // an even age
    CActBase* owner;
    int32_t value;  // the kind's own constant
  };
  // Where a kind's draw puts its quads: the position on screen, and the age.
  struct stView {
    float sx, sy;
    float t;
    int32_t ti;
    int32_t value;  // the kind's own constant
  };
  // One kind: its step and its picture, with what they share.
  struct stKind {
    void (*step)(CEffectBase& e, const stStep& s);        // null: the kind only ages
    float end;                                             // the age it ends at after its step; 0: the step decides
    void (*draw)(const CEffectBase& e, const stView& v);  // null: nothing drawn
    int32_t quads;                                         // what the draw queues, room asked for at once
    int32_t value = 0;  // what tells apart kinds that share a step or picture: a tint, a spin, a sheet column
  };
  // The kind's entry; an empty one for a kind outside 0..kLastKind.
  static const stKind& KindOf(int32_t kind);

  void Spawn(int32_t kind, int32_t parameter, int32_t c, float x, float y);
  void Move(float speed);
  void EndAt(float n) {
    if (t_ >= n) Kill();
  }
  // The bursts' shared flash: one on the first frame, one at the fifth, when the burst ends.
  void EndBurst(const stStep& s);
  uint32_t FadeRgb(const stView& v, float base, float perFrame) const;
  void Plain(const stView& v, float srcX, float srcY, float srcW, float srcH, float left, float top, float w, float h,
             uint32_t colour) const;
  void Rotated(const stView& v, float srcX, float srcY, float srcW, float srcH, float left, float top, float w,
               float h, int32_t angle, uint32_t colour, int32_t slot = kSheet) const;
  void RandomTint(int32_t base, int32_t range);

  float x_ = 0.0f, y_ = 0.0f;
  float vx_ = 0.0f, vy_ = 0.0f;
  float w_ = 0.0f, h_ = 0.0f;
  int32_t a_ = 0;
  int32_t b_ = 0;
  float t_ = 0.0f;
  float floatB_ = 0.0f;
  int32_t kind_ = 0;
  int32_t red_ = 0, green_ = 0, blue_ = 0, alpha_ = 0;
  int32_t c_ = 0;
  int32_t phase_ = 0;
  float phaseCounter_ = 0.0f;
  uint8_t visible_ = 1;
  uint8_t ended_ = 0;
  std::weak_ptr<CActBase> owner_;
  stEffectEntry* entry_ = nullptr;
};
