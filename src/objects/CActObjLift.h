#pragma once
// The lift (object id 144): a platform that, once first ridden, glides along the direction of its mode value
// (a 16-bit angle, 0 right, 0x4000 down) at its speed value for ever. Its width is placement int2 in tiles
// (below 2: one 120-unit piece). It is solid on every side; whoever stands on it is carried with it.
//
// The shuttle, the falling and the returning lift share its box, its drawing and its callbacks and differ in
// how they move; the cloud shares the callbacks only.
#include <cstdint>

#include "src/stage/CActObject.h"
#include "src/stage/CSpriteAct.h"

class CCollision;

class CActObjLift : public CActObject {
 public:
  enum eAnimation : int32_t { kWaiting = 0, kMoving = 1 };
  static constexpr int32_t kLayer = 6;
  // Widths beyond this many tiles are cut to it: far wider than any map is long on screen, and it bounds the
  // pieces one draw can queue.
  static constexpr int32_t kMaxWidth = 256;
  // How near an edge a body must come from the side to be pushed out sideways rather than up or down.
  static constexpr float kSideMargin = 15.0f;

  CActObjLift() = default;

  void Setup(void* param) override;
  void Update() override;
  void Draw() override;
  // Event 12 (ridden) starts the lift; only the first resets the step.
  void OnEvent(int32_t code) override;
  void ResetPosition() override {}

  // Placement int2 cut to kMaxWidth; below 2 (negative too) the lift is one 120-unit piece.
  int32_t Width() const { return placementInt2_ < kMaxWidth ? placementInt2_ : kMaxWidth; }
  float GetRiderX() const { return riderX_; }
  float GetRiderY() const { return riderY_; }

  // Bodies (groups 1 to 3, without flag 4) are pushed out of the box on every side: landing (event 2), to the
  // side (3) or below (1, carried down while the lift sinks).
  static void LiftPushOut(CCollision* tested, CCollision* listed);
  // Only a body above the box's centre line lands on it; the rest pass through.
  static void LiftLandOnly(CCollision* tested, CCollision* listed);
  // Push-out, then a body standing on top is carried and tells the lift (event 12).
  static void LiftBoxHit(CCollision* tested, CCollision* listed);
  // The same without telling the lift.
  static void ShuttleBoxHit(CCollision* tested, CCollision* listed);
  // Landing only, then carry and event 12.
  static void OneWayLiftBoxHit(CCollision* tested, CCollision* listed);

  void VisitFields(IFieldVisitor& visit) const override;

 protected:
  // Flags 8 and 10 and the previous position: how every lift's frame begins.
  void BeginFrame();

  float riderX_ = 0.0f;  // the motion handed to riders this frame
  float riderY_ = 0.0f;
  const stAnimEntry* drawTable_ = nullptr;  // three pieces: left end, middle, right end; null draws nothing
};
