/*
 * Runs a boss that starts as a small sprite and becomes a large body with three separately placed
 * parts. RunState drives it: wait, talk, entrance, second talk, three fights with a break after
 * each of the first two, then defeat, closing talk and ending. The pose methods share
 * poseCounter_, stretch_ and the part positions and move them by small steps per call, so their
 * speed depends on being called once a frame. The aim methods search for the nearest player from a
 * part's point. Update advances the flash and glow after the shared machine, and Draw reads the
 * results.
 */
#include "src/bosses/CActEnemyBossZotBig.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "engine/graphics/Vertex2D.h"
#include "engine/math/VeskMath.h"
#include "src/shell/CBGMManager.h"
#include "src/shell/CSceneRequest.h"
#include "src/shell/SoundRequest.h"
#include "src/stage/ActorFields.h"
#include "src/stage/CActManager.h"
#include "src/stage/CActObject.h"
#include "src/stage/CActObjectFactory.h"
#include "src/stage/CActPlayer.h"
#include "src/stage/CCameraObject.h"
#include "src/stage/CCollision.h"
#include "src/stage/CDrawRequestQueue.h"
#include "src/stage/CEffectManager.h"
#include "src/stage/CIngameCollManager.h"
#include "src/stage/CIngameConstant.h"
#include "src/stage/CPlayerMonitor.h"
#include "src/stage/IngameStateRequest.h"

namespace {

// The small form's pictures (all looping, drawn around (40, 40)), and an empty entry the body shows once the
// big form has appeared.
const stAnimEntry kAnims[] = {
    {0, 6, 0.0f, 0.0f, 7.0f, 40.0f, 40.0f, 80.0f, 60.0f, 80.0f, 60.0f, 32767, 1, 0, {0, 0}},
    {1, 6, 480.0f, 0.0f, 7.0f, 40.0f, 40.0f, 80.0f, 60.0f, 80.0f, 60.0f, 32767, 1, 0, {0, 0}},
    {2, 4, 0.0f, 60.0f, 7.0f, 40.0f, 40.0f, 80.0f, 60.0f, 80.0f, 60.0f, 32767, 1, 0, {0, 0}},
    {3, 4, 480.0f, 60.0f, 7.0f, 40.0f, 40.0f, 80.0f, 60.0f, 80.0f, 60.0f, 32767, 1, 0, {0, 0}},
    {4, 2, 0.0f, 120.0f, 7.0f, 40.0f, 40.0f, 80.0f, 60.0f, 80.0f, 60.0f, 32767, 1, 0, {0, 0}},
    {5, 2, 480.0f, 120.0f, 7.0f, 40.0f, 40.0f, 80.0f, 60.0f, 80.0f, 60.0f, 32767, 1, 0, {0, 0}},
    {6, 2, 0.0f, 238.0f, 7.0f, 40.0f, 40.0f, 80.0f, 78.0f, 80.0f, 78.0f, 32767, 1, 0, {0, 0}},
    {7, 2, 480.0f, 238.0f, 7.0f, 40.0f, 40.0f, 80.0f, 78.0f, 80.0f, 78.0f, 32767, 1, 0, {0, 0}},
    {10, 1, 0.0f, 0.0f, 7.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 32767, 1, 0, {0, 0}},
};
// The count goes to MakeSprite together with the table, so a row added or removed without changing
// the count fails to compile here.
static_assert(sizeof(kAnims) / sizeof(kAnims[0]) == CActEnemyBossZotBig::kAnimationCount, "nine entries");

constexpr int32_t kWakeDx = 600;
constexpr int32_t kWakeDy = 200;
constexpr int32_t kFirstTalk = 23;
constexpr int32_t kSecondTalkNumber = 25;
constexpr int32_t kClosingTalkNumber = 26;
constexpr int32_t kBreakFrames = 60;
constexpr int32_t kBodyFadeIn = 4;
constexpr int32_t kBodyFadeOut = 4;
constexpr int32_t kGlowTurn = 300;
// 65 of 255, so the glow is drawn at about a quarter of full opacity.
constexpr uint32_t kGlowAlpha = 0x41;
// The glow's source cell is 216 square, so it is drawn enlarged by nearly half.
constexpr float kGlowSize = 316.0f;
constexpr float kDepth = 32767.0f;
constexpr int32_t kBodyLayer = 0;
constexpr int32_t kGlowLayer = 5;
constexpr int32_t kFlashLayer = 9;

// The rest layout's parts, from the body's corner.
constexpr float kRestA[2] = {474.0f, 350.0f};
constexpr float kRestB[2] = {1167.0f, -147.0f};
constexpr float kRestC[2] = {365.0f, 195.0f};

// Hit points of fights 9, 11 and 13 by player count.
stBossParams Params() {
  stBossParams p;
  p.wakeDx = static_cast<float>(kWakeDx);
  p.wakeDy = static_cast<float>(kWakeDy);
  p.talks[0] = kFirstTalk;
  p.talks[1] = kClosingTalkNumber;
  p.music = CActEnemyBossZotBig::kMusic;
  p.fights = 3;
  const int32_t points[3][4] = {{10, 13, 16, 19}, {12, 16, 20, 24}, {15, 19, 25, 30}};
  for (int f = 0; f < 3; ++f)
    for (int n = 0; n < 4; ++n) p.hitPoints[f][n] = points[f][n];
  p.breakFrames = kBreakFrames;
  p.dropsItems = true;
  p.clearSound = false;
  p.clearState = "CStateIngameEnding";
  return p;
}

// White with the given opacity in the top byte. The clamp comes before the shift so that a value
// out of range cannot wrap: 128 gives 0x80FFFFFF, and 300 counts as 255 and gives 0xFFFFFFFF.
uint32_t Alpha(int32_t alpha) { return static_cast<uint32_t>(std::clamp(alpha, 0, 255)) << 24 | 0x00FFFFFFu; }

// Towards a target by a step, only while farther than the step.
float Ease(float value, float target, float step) {
  // The value is never snapped onto the target, so it may rest up to one step away, but it cannot
  // overshoot and jitter. With target 0 and step 0.2, 0.5 goes to 0.3, then 0.1, and stays there.
  if (value > target + step) return value - step;
  if (value < target - step) return value + step;
  return value;
}

void CameraOf(float* cx, float* cy) {
  *cx = *cy = 0.0f;
  // Without a camera the offsets stay 0 and things are drawn at their arena coordinates.
  if (!CCameraObject::HasInstance()) return;
  *cx = CCameraObject::GetInstance()->GetX();
  *cy = CCameraObject::GetInstance()->GetY();
}

}  // namespace

CActEnemyBossZotBig::CActEnemyBossZotBig() : CActEnemyBoss(Params()) {}

void CActEnemyBossZotBig::Setup(void* param) {
  CActEnemyBase::Setup(param);
  CSpriteAct* sprite = MakeSprite(kSmallImage, kAnims, kAnimationCount);
  sprite->SetColour(0xFFFFFFFFu);
  SetBodyRect(-30.0f, -40.0f, 30.0f, 40.0f);
  SetHitPoints(1);
  // A speed of exactly 0 takes animation 1, the same as a negative one.
  SetAnimation(speed_ > 0.0f ? 0 : 1);
  facing_ = 1.0f;
  moveTable_ = &kDefaultTable;
  invincibleFrames_ = kInvincibleFrames;
}

void CActEnemyBossZotBig::RaiseFlags() { SetFlag(kFlagNoTerrain); }

void CActEnemyBossZotBig::OnEvent(int32_t code) {
  CActEnemyBase::OnEvent(code);
  // The base class handles the event first; clearing the vertical speed then keeps the boss from
  // pressing on into the ceiling or floor with the speed it had.
  if (code == kEventCeiling || code == kEventLanded) vy_ = 0.0f;
}

void CActEnemyBossZotBig::Update() {
  // The shared machine goes first, so the tests below see the state it leaves behind, including a
  // change made in this same frame.
  CActEnemyBoss::Update();
  // The flash and the glow count with the state frames here, not per drawn frame, so a skipped draw changes
  // nothing.
  if (state_ == kEntrance) {
    // 48 frames of 6 would add 288, so a flash starting at 0 is held at 255 by the clamp from
    // frame 45 on.
    if (stateFrames_ >= 3 && stateFrames_ <= 50) flashAlpha_ += 6;
    // 255 at 5 a frame takes 51 frames, so a full flash is gone at frame 153 if the entrance lasts
    // that long.
    if (stateFrames_ >= 103) flashAlpha_ -= 5;
    flashAlpha_ = std::clamp(flashAlpha_, 0, 255);
  } else if (state_ == kDefeat) {
    // Counts on from whatever the entrance left in flashAlpha_; from 0 it is full after 64 frames.
    flashAlpha_ = std::min(flashAlpha_ + 4, 255);
  }
  // A turn is 0x10000 units, so 300 a frame makes one in about 218 frames. The mask wraps the
  // angle and keeps it from growing without end.
  if (shown_ == 1) glowRotation_ = (glowRotation_ + kGlowTurn) & 0xFFFF;
  ReleaseFarLifts();
}

// Asks for the talk state and stores which talk it is to show. The boss's own state is left alone,
// so a caller has to move on by itself or it would ask again on its next frame.
void CActEnemyBossZotBig::AskForTalk(int32_t talk) {
  RequestIngameState("CStateIngameTalk");
  CIngameConstant::GetInstance()->talkNumber = talk;
}

void CActEnemyBossZotBig::RunState() {
  const bool first = stateFrames_ == 1;
  switch (state_) {
    case kBossWait:
      FindNearestPlayerAxis();
      // Both distances must be inside their limits, edges included: a player 600 across and 200 up
      // wakes the boss, one 100 across and 201 up does not.
      if (GetNearestAbsDX() <= kWakeDx && GetNearestAbsDY() <= kWakeDy) SetState(kBossOpeningTalk);
      break;
    case kBossOpeningTalk:
      AskForTalk(kFirstTalk);
      SetState(kEntrance);
      break;
    case kEntrance:
      if (first) {
        // Replaces the single hit point given in Setup; the real amount is set when each fight
        // begins.
        hitPoints_ = kEntranceHitPoints;
        CActEnemyBoss::GoToStep(0);  // the pose counter runs on
      }
      if (stateFrames_ == kEntranceShowFrame) {
        // The small sprite is still drawn during the entrance, so it is switched to the empty
        // entry in the same frame the big body takes over; otherwise both would show.
        SetAnimation(kEmptyAnimation);
        ResetParts();
        shown_ = 1;
      }
      // The fade begins in the show frame itself and takes 64 frames from 0 to 255.
      if (stateFrames_ >= kEntranceShowFrame) bodyAlpha_ = std::min(bodyAlpha_ + kBodyFadeIn, 255);
      if (stateFrames_ == kEntranceEndFrame) {
        CBGMManager::GetInstance()->Play(kMusic);
        SetState(kSecondTalk);
      }
      break;
    case kSecondTalk:
      AskForTalk(kSecondTalkNumber);
      SetState(kFightC);
      // Keeps the pose moving in the one frame this state lasts, so the first fight carries on
      // without a hitch.
      Sway();
      break;
    case kFightC:
    case kFightB:
    case kFightLast: {
      // Works because fights and breaks alternate in the state numbers: kFightC gives 0, kFightB 1
      // and kFightLast 2. Putting another state between them would shift the index.
      const int32_t fight = (state_ - kFightC) / 2;
      if (first) {
        // The first fight skips this since the entrance has already placed the parts, and a reset
        // would throw away the sway made since.
        if (state_ != kFightC) ResetParts();
        CActEnemyBoss::GoToStep(0);  // the pose counter runs on
        // Has to come before the test below: the previous fight ended with the hit points under 1,
        // and a leftover value would end this one in its first frame.
        SetFightHitPoints(fight);
      }
      UpdateAttack();
      if (hitPoints_ < 1) {
        if (state_ == kFightLast) {
          SetState(kDefeat);
          ProtectPlayers();
        } else {
          // Each break directly follows its fight in the state numbers, and the break leaves the
          // same way for the next fight.
          SetState(state_ + 1);
        }
      }
      break;
    }
    case kBreakC:
    case kBreakB:
      if (first) {
        if (state_ == kBreakC) {
          BreakBurstAt(partC_.x, partC_.y);
        } else {
          Burst(partB_.x + 50.0f, partB_.y + 90.0f, 6, 11);
        }
        DropItems();
      }
      if (stateFrames_ >= kBreakFrames) SetState(state_ + 1);
      break;
    case kDefeat:
      if (first) Burst(partC_.x + 20.0f, partC_.y + 30.0f, 12, 16);
      bodyAlpha_ = std::max(bodyAlpha_ - kBodyFadeOut, 0);
      // Tested with == so the fade is started once, while the state change below uses >= and
      // cannot be missed.
      if (stateFrames_ == kFadeOutFrame) GetSceneRequest()->Start(CSceneRequest::kFadeOut, 1);
      if (stateFrames_ >= kDefeatFrames) SetState(kClosingTalk);
      break;
    case kClosingTalk:
      AskForTalk(kClosingTalkNumber);
      SetState(kEnding);
      break;
    case kEnding:
      // No further state is set, so the request is repeated for as long as the boss keeps being
      // updated.
      RequestIngameState(GetParams().clearState);
      break;
    default:
      break;
  }
}

void CActEnemyBossZotBig::Burst(float x, float y, int32_t pairs, int32_t sparks) {
  RequestSound(kBreakSound);
  // The draws happen whether or not effects can be shown, so the random sequence does not depend on it.
  CEffectManager* effects = CEffectManager::HasInstance() ? CEffectManager::GetInstance() : nullptr;
  CActBase* const noOwner = nullptr;
  for (int32_t i = 0; i < pairs; ++i) {
    // Each random number goes into its own local before the call. Drawn inside the argument list,
    // their order would be up to the compiler and the sequence could differ between builds.
    const int32_t p = VeskMath::RandInt(0, 6);
    const int32_t a = VeskMath::RandInt(0, 0x10000);
    if (effects) effects->CreateEffect(x, y, kBurstRingEffect, a, p + 3, noOwner);
    const int32_t q = VeskMath::RandInt(0, 8);
    const int32_t b = VeskMath::RandInt(0, 0x10000);
    if (effects) effects->CreateEffect(x, y, kBurstStarEffect, b, q + 5, noOwner);
  }
  for (int32_t i = 0; i < sparks; ++i) {
    const int32_t c = VeskMath::RandInt(0, 0x10000);
    if (effects) effects->CreateEffect(x, y, kBurstSparkEffect, c, 18, noOwner);
  }
}

void CActEnemyBossZotBig::DropItems() {
  const bool fromPartC = state_ == kBreakC || state_ == kBreakB;
  CPlayerMonitor* monitor = CPlayerMonitor::GetInstance();
  for (int32_t i = 0; i < monitor->GetPlayerCount(); ++i) {
    CActPlayer* player = monitor->GetPlayer(i);
    // Players who are missing or dead get no item and also use up no random numbers, so the
    // sequence depends on who is alive.
    if (!player || player->IsDead()) continue;
    const float sideways = VeskMath::RandFloatRange(-1.2f, 1.2f);
    // The cast drops the fraction, so 5.9 becomes 5; the sideways speed keeps its fraction.
    const int32_t up = static_cast<int32_t>(VeskMath::RandFloatRange(2.0f, 6.0f));
    stPlacement p;
    p.id = kItemObjectId;
    p.x = fromPartC ? partC_.x + 100.0f : 0.0f;
    p.y = fromPartC ? partC_.y - 40.0f : 0.0f;
    p.mode = kItemKind;
    p.int1 = up;
    p.speed = sideways;
    std::shared_ptr<CActObject> item = CActObjectFactory::CreateObject(p);
    // Without a manager the item is not attached to anything, and this reference to it is dropped
    // at the end of the loop pass.
    if (item && CActManager::HasInstance()) CActManager::GetInstance()->AttachActor(item);
  }
}

// --- Poses -------------------------------------------------------------------------------------------------

void CActEnemyBossZotBig::ResetParts() {
  // The parts hold arena positions, not offsets from the body, so moving the body alone would
  // leave them behind; all three are placed again from the same corner. The pose counter is not
  // touched.
  SetPosition(kRestX, kRestY);
  partA_.x = kRestX + kRestA[0];
  partA_.y = kRestY + kRestA[1];
  partB_.x = kRestX + kRestB[0];
  partB_.y = kRestY + kRestB[1];
  partC_.x = kRestX + kRestC[0];
  partC_.y = kRestY + kRestC[1];
  stretch_ = 0.0f;
  partA_.state = partB_.state = partC_.state = kPartRest;
}

void CActEnemyBossZotBig::SettleParts() {
  partA_.state = partB_.state = partC_.state = kPartRest;
  // Undoes a pose gradually, though the part states above change to rest at once. The targets
  // follow the body's current position, and each value stops within one step of its target.
  stretch_ = Ease(stretch_, 0.0f, 0.2f);
  const float x = position_.x;
  const float y = position_.y;
  partA_.x = Ease(partA_.x, x + kRestA[0], 0.2f);
  partA_.y = Ease(partA_.y, y + kRestA[1], 0.2f);
  partB_.x = Ease(partB_.x, x + kRestB[0], 0.2f);
  partB_.y = Ease(partB_.y, y + kRestB[1], 0.2f);
  // Part C gets a larger step because Strain pulls it further: 18 units down come back in about 60
  // frames, while the 6 units of the other two take about 30.
  partC_.x = Ease(partC_.x, x + kRestC[0], 0.3f);
  partC_.y = Ease(partC_.y, y + kRestC[1], 0.3f);
}

void CActEnemyBossZotBig::Sway() {
  ++poseCounter_;
  // The lowering half covers counts 1 to 70, 0.1 each, so about 7 units; later counts raise
  // everything again.
  const float d = poseCounter_ <= 70 ? 0.1f : -0.1f;
  // Draw puts the body's top edge at position less stretch, so taking d from the stretch lowers
  // that edge by just as much as the parts and they seem to hang on the body.
  stretch_ -= d;
  partA_.y += d;
  partB_.y += d;
  partC_.y += d;
  if (poseCounter_ > 140) poseCounter_ = 0;
}

// Callers advance poseCounter_ first. With from = 60, counts 61 and 62 lift by 1, 63 and 64 lower
// by 1, and 65 only sets the counter back to 60, so a round is five calls and leaves no net shift.
// At or below `from` nothing moves.
void CActEnemyBossZotBig::Tremble(int32_t from) {
  // Two frames up, two down, then back to the start of the tremble.
  if (poseCounter_ > from + 4) {
    poseCounter_ = from;
    return;
  }
  if (poseCounter_ <= from) return;
  const float d = poseCounter_ <= from + 2 ? -1.0f : 1.0f;
  stretch_ -= d;
  partA_.y += d;
  partB_.y += d;
  partC_.y += d;
}

void CActEnemyBossZotBig::Strain() {
  ++poseCounter_;
  if (poseCounter_ <= 60) {
    stretch_ -= 0.1f;
    partA_.y += 0.1f;
    partB_.y += 0.1f;
    // Part C sinks three times as fast as the others, 18 units over the 60 frames against 6,
    // before the trembling takes over.
    partC_.y += 0.3f;
    return;
  }
  Tremble(60);
}

void CActEnemyBossZotBig::OpenPartC() {
  ++poseCounter_;
  // The test is for exactly 2, so the counter must be below 2 when this pose begins. Entered
  // later, the part would not open, as Tremble only ever sends the counter back to 60. Counts 3 to
  // 60 hold still.
  if (poseCounter_ == 2) {
    partC_.state = kPartOpen;
    return;
  }
  Tremble(60);
}

void CActEnemyBossZotBig::OpenPartB() {
  ++poseCounter_;
  if (poseCounter_ == 2) {
    // The same timing as for part C, so the counter again has to start below 2.
    partB_.state = kPartOpen;
    return;
  }
  Tremble(60);
}

void CActEnemyBossZotBig::OpenPartsAC() {
  ++poseCounter_;
  if (poseCounter_ == 2) {
    partC_.state = kPartOpen;
    partA_.state = kPartOpen;
    return;
  }
  // Here the trembling starts after count 10 instead of 60, so the open parts hold still for only
  // eight frames.
  Tremble(10);
}

void CActEnemyBossZotBig::StrikeWithPartA() {
  ++poseCounter_;
  if (poseCounter_ == 2) {
    partC_.state = kPartRest;
    partA_.state = kPartStriking;
  }
  // Follows the state change above, so the first attack box is added in the very frame the strike
  // begins.
  if (poseCounter_ >= 2) TrackPartA();
  const float d = poseCounter_ <= 70 ? 0.1f : -0.1f;
  stretch_ -= d;
  partA_.y += d;
  partB_.y += d;
  partC_.y += d;
  if (poseCounter_ > 140) poseCounter_ = 0;
}

void CActEnemyBossZotBig::UpdatePartFrames() {
  // The offsets change only when this runs, so it has to be called after a part's state changes or
  // the part's point is taken with the old ones. A striking part A moves its point 300 left and
  // 170 down from its other poses.
  if (partA_.state == kPartStriking) {
    partA_.offX = -200.0f;
    partA_.offY = 170.0f;
  } else {
    partA_.offX = 100.0f;
    partA_.offY = 0.0f;
  }
  // Any other state of part B leaves its offsets as they were.
  if (partB_.state == kPartRest) {
    partB_.offX = 100.0f;
    partB_.offY = 100.0f;
  } else if (partB_.state == kPartOpen) {
    partB_.offX = 100.0f;
    partB_.offY = 0.0f;
  }
  if (partC_.state == kPartRest || partC_.state == kPartOpen) {
    partC_.offX = 150.0f;
    partC_.offY = 100.0f;
  }
}

// --- Aims --------------------------------------------------------------------------------------------------

void CActEnemyBossZotBig::SearchFrom(float x, float y, int32_t* index, float* distance) const {
  *index = 0;
  *distance = kNoPlayerDistance;
  CPlayerMonitor* monitor = CPlayerMonitor::GetInstance();
  for (int32_t i = 0; i < monitor->GetPlayerCount(); ++i) {
    CActPlayer* player = monitor->GetPlayer(i);
    // Players out of play count as distance 0, which is never chosen.
    if (!player || player->IsDead()) continue;
    const float dx = player->GetX() - x;
    const float dy = player->GetY() - y;
    const float d = std::sqrt(dx * dx + dy * dy);
    // The strict comparison keeps the lower index on a tie. If nobody qualifies, the index stays 0
    // and the distance kNoPlayerDistance, so the distance is what tells "player 0" from "no one".
    if (d > 0.0f && d < *distance) {
      *index = i;
      *distance = d;
    }
  }
}

void CActEnemyBossZotBig::Aim(const stPart& part, float* distance) {
  const float x = part.PointX();
  const float y = part.PointY();
  int32_t index = 0;
  SearchFrom(x, y, &index, distance);
  // When the search finds no one this is 0, and the angle below is then taken to player 0 if that
  // object exists.
  nearestIndex_ = index;
  CActPlayer* target = CPlayerMonitor::GetInstance()->GetPlayer(index);
  // With no player object the previous angle is kept. The horizontal difference is passed first.
  if (target) nearestAngle_ = VeskMath::Atan2(target->GetX() - x, target->GetY() - y);
}

void CActEnemyBossZotBig::AimPartC() { Aim(partC_, &partCDistance_); }

void CActEnemyBossZotBig::AimPartB() { Aim(partB_, &partBDistance_); }

void CActEnemyBossZotBig::TrackPartA() {
  const float x = partA_.PointX();
  const float y = partA_.PointY();
  int32_t index = 0;
  // The search starts 60 below the part's point, while the attack box below is laid out from the
  // point itself. Unlike Aim, this leaves nearestAngle_ alone.
  SearchFrom(x, y + 60.0f, &index, &partADistance_);
  nearestIndex_ = index;
  CIngameCollManager* coll = CIngameCollManager::GetInstance();
  // The box is 270 wide and 400 high, hanging down from the point and reaching further left than
  // right. BossPartHit decides what a touch does.
  if (coll) coll->AddAttackBox(this, &BossPartHit, kCollActorBody, x - 200.0f, y, x + 70.0f, y + 400.0f);
}

void CActEnemyBossZotBig::BossPartHit(CCollision* tested, CCollision* own) {
  // Contacts with a missing side or owner are dropped first, as is one between two shapes of the
  // same owner, so the boss cannot hurt itself with its own part.
  if (!tested || !own || !tested->owner || tested->owner == own->owner) return;
  if (tested->IsBox() && tested->group == kCollPlayerBody) tested->owner->AddDamage(1, 1);
}

// --- Draw --------------------------------------------------------------------------------------------------

void CActEnemyBossZotBig::DrawPart(int32_t sx, int32_t sy, int32_t sw, int32_t sh, float x, float y, float cx,
                                   float cy) const {
  const stRect2D source{static_cast<float>(sx), static_cast<float>(sy), static_cast<float>(sw), static_cast<float>(sh)};
  // The destination has the size of the source cell, so parts are drawn unscaled; cx and cy turn
  // arena coordinates into screen ones.
  const stRect2D destination{x - cx, y - cy, static_cast<float>(sw), static_cast<float>(sh)};
  CDrawRequestQueue::GetInstance()->PushSprite(kBodyLayer, kBodyImage, &source, &destination, kDepth,
                                               Alpha(bodyAlpha_));
}

void CActEnemyBossZotBig::Draw() {
  if (state_ == kBossWait || state_ == kBossOpeningTalk || state_ == kEntrance) DrawSprite();
  CDrawRequestQueue* queue = CDrawRequestQueue::GetInstance();
  if (state_ == kEntrance || state_ == kDefeat) {
    const stRect2D source{742.0f, 59.0f, 32.0f, 32.0f};
    const stRect2D screen{0.0f, 0.0f, 1024.0f, 576.0f};
    // Stretches one small cell over the whole screen. No camera offset is taken off, so it stays
    // put when the view moves.
    queue->PushSprite(kFlashLayer, kFlashImage, &source, &screen, kDepth, Alpha(flashAlpha_));
  }
  if (shown_ != 1) return;
  float cx = 0.0f, cy = 0.0f;
  CameraOf(&cx, &cy);
  // The stretch lifts the body's top edge; whole units only, and never a negative height.
  const float stretch = std::max(std::trunc(std::isfinite(stretch_) ? stretch_ : 0.0f), -773.0f);
  const stRect2D bodySource{0.0f, 0.0f, 1790.0f, 773.0f};
  // The top edge moves while the bottom stays at position_.y + 773. A stretch of -7 starts the
  // picture 7 lower with a height of 766; the limit of -773 above brings the height to 0.
  const stRect2D body{position_.x - cx, position_.y - stretch - cy, 1790.0f, 773.0f + stretch};
  queue->PushSprite(kBodyLayer, kBodyImage, &bodySource, &body, kDepth, Alpha(bodyAlpha_));
  if (partB_.state == kPartOpen) {
    DrawPart(1150, 1195, 458, 368, partB_.x, partB_.y, cx, cy);
  } else {
    DrawPart(690, 1195, 460, 366, partB_.x, partB_.y, cx, cy);
  }
  if (partC_.state == kPartOpen) {
    // The open picture has another size than the resting one, so the shift is applied only while
    // drawing. partC_ keeps its own position, which the poses and item drops go on using.
    DrawPart(0, 773, 424, 356, partC_.x - 50.0f, partC_.y - 70.0f, cx, cy);
  } else {
    DrawPart(423, 773, 304, 366, partC_.x, partC_.y, cx, cy);
  }
  if (partA_.state == kPartStriking) {
    DrawPart(0, 1136, 692, 434, partA_.x - 350.0f, partA_.y, cx, cy);
  } else if (partA_.state == kPartOpen) {
    DrawPart(1133, 773, 352, 424, partA_.x + 213.0f, partA_.y - 255.0f, cx, cy);
  } else {
    DrawPart(728, 773, 406, 358, partA_.x, partA_.y, cx, cy);
  }
  // Stays null outside the three fights, so the entrance, breaks and defeat show no glow even
  // though its rotation runs on. The first and last fights light part C, the middle one part B.
  const stPart* glowAt = nullptr;
  if (state_ == kFightC || state_ == kFightLast) glowAt = &partC_;
  if (state_ == kFightB) glowAt = &partB_;
  if (!glowAt) return;
  const stRect2D glowSource{726.0f, 157.0f, 216.0f, 216.0f};
  const stRect2D glow{glowAt->x - cx, glowAt->y - 20.0f - cy, kGlowSize, kGlowSize};
  queue->PushSpriteEx(kGlowLayer, kGlowImage, &glowSource, &glow, kDepth, glowRotation_, 0.0f, 0.0f,
                      Alpha(static_cast<int32_t>(kGlowAlpha)));
}

// --- Fields ------------------------------------------------------------------------------------------------

int32_t CActEnemyBossZotBig::LiveLifts() const {
  int32_t n = 0;
  for (const std::weak_ptr<CActBase>& lift : lifts_) {
    const std::shared_ptr<CActBase> held = lift.lock();
    // Adds 1 for a lift that still exists and is not marked killed. The locked pointer keeps the
    // object alive while it is being asked.
    n += held && !held->IsKilled();
  }
  return n;
}

int32_t CActEnemyBossZotBig::LiveMinions() const {
  int32_t n = 0;
  for (const std::weak_ptr<CActBase>& minion : minions_) {
    const std::shared_ptr<CActBase> held = minion.lock();
    n += held && !held->IsKilled();
  }
  return n;
}

void CActEnemyBossZotBig::VisitFields(IFieldVisitor& f) const {
  CActEnemyBoss::VisitFields(f);
  f.Field("shown", shown_);
  const stPart* parts[3] = {&partA_, &partB_, &partC_};
  // The three parts use the same field names, so only the order A, B, C tells them apart in the
  // output.
  for (const stPart* p : parts) {
    f.Field("pst", p->state);
    f.Field("px", p->x);
    f.Field("py", p->y);
    f.Field("pox", p->offX);
    f.Field("poy", p->offY);
  }
  f.Field("stretch", stretch_);
  f.Field("pose", poseCounter_);
  f.Field("flash", flashAlpha_);
  f.Field("distc", partCDistance_);
  f.Field("distb", partBDistance_);
  f.Field("dista", partADistance_);
  f.Field("cool", hitCooldown_);
  f.Field("balpha", bodyAlpha_);
  f.Field("glow", glowRotation_);
  for (const std::weak_ptr<CActBase>& lift : lifts_) {
    const std::shared_ptr<CActBase> held = lift.lock();
    // Writes the serial number instead of the pointer, whose address would differ from run to run;
    // a lift that is gone counts as 0.
    f.Field("lift", held ? held->GetSerial() : 0u);
  }
  f.Field("liftlog", liftCapLogged_);
  for (const std::weak_ptr<CActBase>& minion : minions_) {
    const std::shared_ptr<CActBase> held = minion.lock();
    f.Field("minion", held ? held->GetSerial() : 0u);
  }
  f.Field("minionlog", minionCapLogged_);
}
