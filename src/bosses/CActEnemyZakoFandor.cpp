/*
 * Plays timed cues: Update advances frameCounter_, and RunScript performs the cues of the current
 * mode that are due, in list order, then adds gravity. Order in a list matters, since an Aim
 * placed before a Pace in the same frame is done first. The cues change vx_ and vy_, and Update
 * applies them to the position afterwards. Burst ends the minion, and RunScript then returns false
 * so that the rest of the frame is skipped.
 */
#include "src/bosses/CActEnemyZakoFandor.h"

#include <limits>

#include "src/bosses/CActEnemyBoss.h"
#include "src/bosses/FandorCommon.h"
#include "src/stage/ActorFields.h"
#include "src/stage/CCollision.h"
#include "src/stage/CEffectManager.h"

namespace {

using namespace FandorCues;

constexpr stShot kAimed{6, 26, 6.2f, 600, -0.04f, 100, 0.0f};
constexpr stShot kStraight{1, 26, 6.2f, 600, -0.04f, 100, 0.0f};
constexpr stShot kSlowRing{1, 6, 2.2f, kForever, 0.0f, 0, 0.0f};

// Runs at the player.
constexpr stFandorCue kDash[] = {At(1, Aim()), At(1, Pace(2.0f, kRun)), From(300, Burst())};
// Jumps and fires six aimed shots.
constexpr stFandorCue kJumpAndShoot[] = {
    At(1, Lift(-5.0f)), Every(70, 120, 10, Aimed(kAimed)), Every(70, 120, 10, Aim()), Every(70, 120, 10, Face(kShoot)),
    From(300, Burst()),
};
// Runs away from the player first, two volleys to the side, a jump and a ring.
constexpr stFandorCue kVolleys[] = {
    At(20, Aim()),
    At(20, PaceTurned(-4.0f, kRun)),
    At(110, Stop()),
    At(110, Aim()),
    At(110, Flash()),
    Every(120, 150, 10, Aim()),
    Every(120, 150, 10, Face(kShoot)),
    Every(120, 150, 10, Sideways(kStraight)),
    At(200, Stop()),
    At(200, Aim()),
    Every(220, 250, 10, Aim()),
    Every(220, 250, 10, Sideways(kStraight)),
    At(280, Lift(-5.0f)),
    At(340, Ring(kSlowRing, 14, 4681)),
    At(490, Burst()),
};
// Leaps at the player with a ring, again every 340 frames.
constexpr stFandorCue kLeaps[] = {
    At(20, Aim()),       At(20, Pace(2.0f, kStand)),
    At(20, Lift(-6.0f)), At(80, Ring({1, 37, 2.2f, kForever, 0.0f, 0, 0.0f}, 8, 8191)),
    At(340, Restart()),
};
// Runs at the player, two volleys of three, a jump and a ring, again every 550 frames.
constexpr stFandorCue kRuns[] = {
    At(20, Aim()),
    At(20, Pace(4.0f, kStand)),
    Every(70, 160, 90, Stop()),
    Every(70, 160, 90, Aim()),
    Every(80, 100, 10, Aim()),
    Every(80, 100, 10, Sideways(kStraight)),
    Every(180, 200, 10, Flash()),
    Every(180, 200, 10, Aim()),
    Every(180, 200, 10, Sideways(kStraight)),
    At(240, Lift(-5.0f)),
    At(300, Ring(kSlowRing, 5, 13107)),
    At(550, Restart()),
};
// Walks after the player, a slow aimed shot every 250 frames.
constexpr stFandorCue kFollow[] = {
    From(0, Aim()),
    From(0, Pace(1.0f, kStand)),
    Every(0, kEver, 250, Aimed({6, 26, 2.2f, 600, -0.04f, 20, 0.0f})),
};

// The row number is the mode number, so reordering rows changes what each mode does.
constexpr stFandorMinionMode kScripts[CActEnemyZakoFandor::kModes] = {
    {List(kDash), 0.05f},  {List(kJumpAndShoot), 0.05f}, {List(kVolleys), 0.05f},
    {List(kLeaps), 0.07f}, {List(kRuns), 0.05f},         {List(kFollow), 0.07f},
};

}  // namespace

CActEnemyZakoFandor::CActEnemyZakoFandor() : CActEnemyZakoFandor(kScripts) {}

// Taking the array by reference fixes its length at kModes, so a table of another size does not
// compile. Only the reference is kept, so the table must outlive the minion.
CActEnemyZakoFandor::CActEnemyZakoFandor(const stFandorMinionMode (&modes)[kModes]) : modes_(modes) {
  activeState_ = kActivityAsleep;
}

void CActEnemyZakoFandor::Setup(void* param) {
  CActEnemyBase::Setup(param);
  MakeSprite(FandorCommon::kImage, FandorCommon::kMinionAnims, FandorCommon::kAnimCount)->SetColour(kColour);
  SetBodyRect(-15.0f, -30.0f, 15.0f, 30.0f);
  SetHitPoints(1);
  facing_ = 1.0f;
  moveTable_ = &kDefaultTable;
}

// Setting the counter to 0 makes the script start over. A speed of exactly 0 gets picture 1, like
// a negative one.
void CActEnemyZakoFandor::ResetPosition() {
  CActEnemyBase::ResetPosition();
  SetHitPoints(1);
  frameCounter_ = 0;
  SetAnimation(speed_ > 0.0f ? 0 : 1);
}

void CActEnemyZakoFandor::OnEvent(int32_t code) { CActEnemyBoss::EventRule(*this, code, vy_, facing_); }

void CActEnemyZakoFandor::Update() {
  CActEnemyBase::Update();
  // A burst minion waits for the sweep; a dead one was just removed.
  if (IsKilled()) return;
  SetFlag(kFlagNoPlayerShot);
  SetFlag(kFlagNoArm);
  SetOldPosition(position_.x, position_.y);
  // Counted before the script runs, so the first frame after a reset is frame 1, where the
  // earliest At cues lie.
  if (frameCounter_ < std::numeric_limits<int32_t>::max()) ++frameCounter_;
  CountInvincibility();
  SetOldPosition(position_.x, position_.y);
  // A minion that burst in this frame must not move or add a body box.
  if (!RunScript()) return;
  SetPosition(position_.x + vx_, position_.y + vy_);
  AddBodyBox(&CActEnemyBoss::HarmlessBodyHit, kCollActorBody);
  AdvanceSprite();
}

void CActEnemyZakoFandor::Draw() {
  if (activeState_ != kActivityAwake) return;
  DrawSprite();
  DrawAimMarker(kAimAlpha);
}

void CActEnemyZakoFandor::Burst() {
  if (CEffectManager::HasInstance()) {
    CActBase* const noOwner = nullptr;
    // Six angles a sixth of a turn apart: 10922, 21844 and on to 65532, just short of the full
    // 65536.
    for (int32_t k = 1; k <= 6; ++k) {
      CEffectManager::GetInstance()->CreateEffect(position_.x - 20.0f, position_.y - 20.0f, FandorCommon::kBurstEffect,
                                                  10922 * k, 4, noOwner);
    }
  }
  // Outside the test above, so the minion goes even when there is no effect manager to show the
  // sparks.
  Kill();
}

bool CActEnemyZakoFandor::RunScript() {
  // Tested ahead of the scripts because this value is not a script number; below it would only let
  // the minion fall.
  if (mode_ == FandorCommon::kMinionBurstMessage) {
    Burst();
    return false;
  }
  // Used when the mode has no script: the minion then plays no cues but still falls.
  float gravity = 0.05f;
  if (mode_ >= 0 && mode_ < kModes) {
    const stFandorMinionMode& mode = modes_[mode_];
    gravity = mode.gravity;
    // A copy, so a restart in the middle of the list does not change which later cues are due in
    // this frame.
    const int32_t frame = frameCounter_;
    for (int32_t i = 0; i < mode.cues.count; ++i) {
      const stFandorCue& cue = mode.cues.cues[i];
      // Perform returning true settles the cue. Bursting and restarting are handled below because
      // they need this class's own Burst and frameCounter_.
      if (!FandorCommon::Due(cue, frame) || FandorCommon::Perform(*this, vx_, vy_, cue.act)) continue;
      if (cue.act.kind == eFandorAct::kBurst) {
        Burst();
        return false;
      }
      // The next frame counts as 1 again, so a restart at 340 gives a loop of exactly 340 frames.
      if (cue.act.kind == eFandorAct::kRestart) frameCounter_ = 0;
    }
  }
  // Added before Update moves the minion, so it counts in the same frame. At 0.05 a frame, a vy_
  // of -5.0 takes 100 frames to reach 0, the top of the jump.
  vy_ += gravity;
  return true;
}

void CActEnemyZakoFandor::VisitFields(IFieldVisitor& f) const {
  CActEnemyBase::VisitFields(f);
  f.Field("zframe", frameCounter_);
}
