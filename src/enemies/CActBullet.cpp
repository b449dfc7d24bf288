/*
 * Flies, draws and retires a single bullet, whether an enemy's or a player's. After Reset the
 * creator fills in kind, pattern, angle and speed, and Setup derives the picture, hit rule and
 * size from the kind's row. Each Update then checks the limits, moves the bullet by its pattern
 * and lays its collision record at the new place. The hit rules answer through OnEvent, which
 * makes the bullet vanish, turn back or explode. Flags raised by those events last until the next
 * Update clears them.
 */
#include "src/enemies/CActBullet.h"

#include <array>
#include <cmath>

#include "engine/math/VeskMath.h"
#include "src/enemies/BulletHitRules.h"
#include "src/shell/SoundRequest.h"
#include "src/stage/ActorFields.h"
#include "src/stage/CCameraObject.h"
#include "src/stage/CEffectManager.h"
#include "src/stage/CIngameCollManager.h"
#include "src/stage/CPlayerMonitor.h"
#include "src/stage/CActPlayer.h"
#include "src/stage/MoveTable.h"

namespace {

constexpr int32_t kImageParticle = 46;
constexpr int32_t kImageAddEffect = 50;
constexpr int32_t kImageFireCircle = 48;
constexpr int32_t kImageOrvieFirst = 19;
constexpr int32_t kDepth = 32767;
constexpr float kOffHalf = 1300.0f;
constexpr float kFarOffHalf = 3000.0f;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr int32_t kSoundBomb = 5;
constexpr int32_t kEffectVanish = 75;

// The lob's fall: only gravity and the two bounds act, every stage adds 0.
const stMoveTable kLobTable = {10,   {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 7, 6, 6, 6, 6, 6, 6, 6, 0}, 0.45f, 9.0f,
                               -300.0f, -8.0f, 0, {0, 0, 0}};
constexpr float kLobDrag = 0.07f;

// One row of the picture table: what a kind (or a group of colour variants) looks like and how it hits.
struct stKindRow {
  // Both ends are included. RowOf takes the first match, so the ranges must not overlap.
  int32_t first, last;  // kinds of the group
  float w, h, pivotX, pivotY;
  // The step may be negative: kinds 21 to 24 read from x 415, 378, 341 and 304.
  float sourceX, sourceY, stepX;  // entry of kind k: sourceX + stepX * (k - first)
  float radius;
  // Nonzero lays a square with sides of twice the radius instead of a circle.
  int32_t box;
  CActBullet::eHitRule rule;
  int32_t selector;
  // Angle units added to the picture per frame; zero leaves it turned towards the flight.
  int32_t spin;
};

constexpr stKindRow kRows[] = {
    {1, 5, 28, 27, 14, 13, 161, 201, 28, 6, 0, CActBullet::kHitEnemyShot, 0, 300},
    {6, 9, 49, 49, 24, 24, 161, 227, 49, 10, 0, CActBullet::kHitEnemyShot, 0, 0},
    {10, 13, 50, 28, 25, 14, 160, 277, 50, 5, 0, CActBullet::kHitEnemyShot, 0, 0},
    {14, 16, 120, 120, 60, 60, 80, 320, 120, 20, 0, CActBullet::kHitEnemyShot, 0, 1200},
    {17, 20, 35, 39, 17, 19, 329, 71, 35, 5, 0, CActBullet::kHitEnemyShot, 0, 0},
    {21, 24, 37, 19, 18, 10, 415, 52, -37, 4, 0, CActBullet::kHitEnemyShot, 0, 0},
    {25, 25, 69, 65, 34, 32, 5, 57, 0, 12, 0, CActBullet::kHitEnemyShot, 0, 0},
    {26, 26, 51, 20, 25, 10, 452, 51, 0, 5, 0, CActBullet::kHitEnemyShot, 0, 0},
    {27, 27, 80, 80, 40, 40, 80, 240, 0, 15, 1, CActBullet::kHitPlayerShot, 1, 0},
    {28, 28, 70, 70, 35, 35, 302, 111, 0, 18, 1, CActBullet::kHitPlayerSpin, 1, 1800},
    {29, 29, 81, 97, 40, 48, 209, 51, 0, 15, 1, CActBullet::kHitPlayerShot, 0, 0},
    {30, 33, 25, 14, 12, 7, 163, 153, 25, 3, 0, CActBullet::kHitEnemyShot, 0, 0},
    {34, 37, 35, 18, 17, 9, 161, 167, 35, 4, 0, CActBullet::kHitEnemyShot, 0, 0},
    {38, 41, 20, 30, 10, 15, 450, 375, 0, 13, 1, CActBullet::kHitPlayerBomb, 2, 1800},
    {42, 42, 0, 0, 0, 0, 0, 0, 0, 35, 1, CActBullet::kHitBlast, 2, 0},
    {43, 43, 0, 0, 0, 0, 0, 0, 0, 45, 1, CActBullet::kHitBlast, 2, 0},
    {50, 52, 106, 106, 53, 53, 394, 815, 0, 20, 0, CActBullet::kHitEnemyShot, 0, 0},
    {60, 60, 180, 270, 90, 135, 0, 205, 0, 40, 0, CActBullet::kHitEnemyShot, 0, 0},
};
// Every kind without a row of its own: kind 1's picture, not spinning.
constexpr stKindRow kOtherRow = {0, 0, 28, 27, 14, 13, 161, 201, 0, 6, 0, CActBullet::kHitEnemyShot, 0, 0};

// Returns a reference into the static tables, and Setup compares its address with kOtherRow to
// notice a kind that has no row.
const stKindRow& RowOf(int32_t kind) {
  for (const stKindRow& row : kRows) {
    if (kind >= row.first && kind <= row.last) return row;
  }
  return kOtherRow;
}

stAnimEntry Entry(const stKindRow& row, float sourceX, float sourceY, int16_t frames, float duration, bool loop) {
  stAnimEntry e{};
  e.frameCount = frames;
  e.sourceX = sourceX;
  e.sourceY = sourceY;
  e.duration = duration;
  e.pivotX = row.pivotX;
  e.pivotY = row.pivotY;
  e.cellWidth = row.w;
  e.cellHeight = row.h;
  e.drawWidth = row.w;
  e.drawHeight = row.h;
  e.depth = kDepth;
  e.loop = loop ? 1 : 0;
  return e;
}

// The animation tables of kinds 0..kTableKinds - 1 (two entries each; only the bombs use the second); the
// kinds beyond share the table of kind 0.
constexpr int32_t kTableKinds = 64;
using KindTables = std::array<std::array<stAnimEntry, 2>, kTableKinds>;

// Built once, on the first call. The tables must outlive the bullets because each sprite is handed
// a pointer into them, which the static storage provides.
const KindTables& Tables() {
  static const KindTables tables = [] {
    KindTables t{};
    for (int32_t kind = 0; kind < kTableKinds; ++kind) {
      const stKindRow& row = RowOf(kind);
      // Kind 12, third of the group 10 to 13, reads from 160 + 50 * 2 = 260.
      const float sourceX = row.sourceX + row.stepX * static_cast<float>(kind - row.first);
      if (kind == kBulletFireWall) {
        t[kind][0] = Entry(row, sourceX, row.sourceY, 3, 3.0f, true);
      } else {
        t[kind][0] = Entry(row, sourceX, row.sourceY, 1, 1.0f, false);
      }
      // The second entry is filled for the other kinds too, so the length of 2 that Setup passes
      // holds for each table.
      t[kind][1] = kind >= kBulletBombFirst && kind <= kBulletBombLast ? Entry(row, 130, 375, 1, 1.0f, false)
                                                                          : t[kind][0];
    }
    return t;
  }();
  return tables;
}

void Effect(float x, float y, int32_t kind, int32_t a, int32_t c) {
  if (CEffectManager::HasInstance()) CEffectManager::GetInstance()->CreateEffect(x, y, kind, a, c, nullptr);
}

// Wrapping sum of two angles: turning by placement or message values never overflows.
int32_t AddAngle(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

}  // namespace

CActBullet::CActBullet() { sprite_.SetLayer(CSpriteAct::kDefaultLayer); }

// Restores the defaults, so that a reused object carries nothing over from its last flight. A new
// field needs its line here.
void CActBullet::Reset() {
  ResetTaskState();
  ClearFlags();
  ignored_.reset();
  state_ = kInFlight;
  movePattern_ = 0;
  bulletKind_ = 0;
  animation_ = 0;
  frameCounter_ = 0.0f;
  moveStep_ = 0;
  stepFrames_ = 0.0f;
  aimAngle_ = 0;
  offHalfWidth_ = kOffHalf;
  offHalfHeight_ = kOffHalf;
  vx_ = vy_ = 0.0f;
  speed_ = acceleration_ = 0.0f;
  angle_ = displayRotation_ = rotationSpeed_ = 0;
  turnWithDirection_ = 1;
  moveInt_ = 0;
  // Zero counts as used up: unless the creator sets a lifetime, CheckOnScreen takes the bullet off
  // at its first Update.
  lifetime_ = 0.0f;
  moveFloat_ = 0.0f;
  damage_ = 1;
  damageKind_ = 2;
  hitRadius_ = 0.0f;
  bounceCount_ = 0;
  // A fresh sprite drops the old image, table and colour, and with them the layer, which has to be
  // set again.
  sprite_ = CSpriteAct();
  sprite_.SetLayer(CSpriteAct::kDefaultLayer);
  hitRule_ = kHitNone;
  boxShape_ = 0;
  collisionSelector_ = 0;
  carryVelocity_ = CVector2();
  impulse_ = CVector2();
  held_ = 0;
  ResetPosition();
}

void CActBullet::ResetPosition() {
  frameCounter_ = 0.0f;
  SetStep(0);
  SetPosition(0.0f, 0.0f);
}

// Needs bulletKind_ and angle_ to be set already: the kind selects the row, and the angle decides
// the bombs' picture and the starting turn of spinning kinds.
void CActBullet::Setup(void*) {
  const int32_t kind = bulletKind_;
  const stKindRow& row = RowOf(kind);
  // The range rule gives a first choice and the lines below override it, so their order counts.
  // The blasts end with -1, which skips the table here and the drawing in Draw.
  int32_t image = kind < kBulletFarFirst ? kImageParticle : (kind < kBulletFireWall ? kImageAddEffect : kImageFireCircle);
  if (&row == &kOtherRow) image = kImageParticle;
  if (kind >= kBulletBombFirst && kind <= kBulletBombLast) image = kImageOrvieFirst + (kind - kBulletBombFirst);
  if (kind == kBulletBombBlast || kind == kBulletBottleBlast) image = -1;
  uint32_t colour = kWhite;
  // Kinds 50 to 52 share one picture, so the colour is what tells them apart.
  if (kind == 51) colour = 0xFF7896FFu;
  if (kind == 52) colour = 0xFFFF7896u;

  hitRule_ = row.rule;
  boxShape_ = row.box;
  collisionSelector_ = row.selector;
  hitRadius_ = row.radius;
  sprite_.SetImage(image);
  sprite_.SetColour(colour);
  if (image >= 0) {
    // Kinds outside the tables, such as -1 or 100, borrow entry 0 rather than reading past the
    // array.
    const int32_t tableKind = kind >= 0 && kind < kTableKinds ? kind : 0;
    sprite_.SetTable(Tables()[tableKind].data(), 2);
  }
  // Bombs thrown up and to the right show their second picture.
  SetAnimation(kind >= kBulletBombFirst && kind <= kBulletBombLast && angle_ > 0xC000 ? 1 : 0);
  // Clearing turnWithDirection_ stops Finish from setting the picture back to the heading on each
  // frame, which would cancel the spin.
  if (row.spin != 0) {
    rotationSpeed_ = row.spin;
    turnWithDirection_ = 0;
    displayRotation_ = angle_;
  }
  if (kind == kBulletBigBlue || kind == kBulletFireWall) {
    offHalfWidth_ = kFarOffHalf;
    offHalfHeight_ = kFarOffHalf;
  }
  // Has to follow SetAnimation, which switches rotation off whenever it changes the picture.
  sprite_.SetRotated(true);
  sprite_.SetAngle(0);
}

void CActBullet::SetAnimation(int32_t index) {
  // Asking for the current picture changes nothing, so its running frames and counters are kept.
  if (index == animation_) return;
  sprite_.Play(index);
  sprite_.SetRotated(false);
  sprite_.SetSpin(0);
  sprite_.SetAngle(0);
  // The same counter measures the lifetime, so a change of picture also starts that count again.
  frameCounter_ = 0.0f;
  animation_ = index;
  SetStep(0);
}

// Turns the heading by half a circle and leaves it within 0 to 0xFFFF: 0xD000 becomes 0x15000,
// masked to 0x5000, and 0x5000 goes back to 0xD000. The velocity is untouched; patterns that work
// it out from angle_ on each frame pick up the turn at their next move.
void CActBullet::Reverse() {
  const int32_t a = angle_ & 0xFFFF;
  angle_ = (a < 0x4001 || a > 0xC000) ? a + 0x8000 : a - 0x8000;
  angle_ &= 0xFFFF;
}

// The reference is weak, so the bullet does not keep the ignored actor alive; once that actor is
// gone, nothing is ignored.
bool CActBullet::Ignores(const CActBase* actor) const {
  if (ignored_.expired()) return false;
  return ignored_.lock().get() == actor;
}

void CActBullet::CheckOnScreen() {
  if (state_ != kInFlight) return;
  // Checked before the frame is counted, so a lifetime of 2000 gives 2000 moves. Positions that
  // are not finite are caught here because NaN fails each camera comparison and would never count
  // as off.
  bool off = lifetime_ <= frameCounter_ || !std::isfinite(position_.x) || !std::isfinite(position_.y);
  if (!off && CCameraObject::HasInstance()) {
    const CCameraObject* camera = CCameraObject::GetInstance();
    const float lx = camera->GetLookAtX();
    const float ly = camera->GetLookAtY();
    off = position_.x < lx - offHalfWidth_ || position_.x > lx + offHalfWidth_ || position_.y < ly - offHalfHeight_ ||
          position_.y > ly + offHalfHeight_;
  }
  if (off) {
    state_ = kTakenOff;
    Kill();
  }
}

void CActBullet::Update() {
  // Clears kFlagHandled from the last pass, so a turned shot can react to a touch again.
  ClearFlags();
  CheckOnScreen();
  // Near kinds stop at once when taken off; those from kBulletFarFirst up still finish this frame.
  if (bulletKind_ < kBulletFarFirst && state_ != kInFlight) return;
  frameCounter_ += 1.0f;
  stepFrames_ += 1.0f;
  // The old position must be stored before the move overwrites it.
  SetOldPosition(position_.x, position_.y);
  RunMove();
  if (bulletKind_ == kBulletHuxenShot) LeaveTrail();
  // Laid after the move, so that hits are tested where the bullet is drawn in this frame.
  Register();
  displayRotation_ = AddAngle(displayRotation_, rotationSpeed_);
  sprite_.SetAngle(displayRotation_);
  sprite_.Step();
}

// A pattern without a case, such as the kMoveStay of the bomb blast, leaves the bullet where it
// is.
void CActBullet::RunMove() {
  switch (movePattern_) {
    case kMoveStraight: MoveStraight(); break;
    case kMoveCurve: MoveCurve(); break;
    case kMoveStraightAlt: MoveStraightAlt(); break;
    case kMoveAimed: MoveAimed(); break;
    case kMoveLob: MoveLob(); break;
    case kMoveFall: MoveFall(); break;
    default: break;
  }
}

void CActBullet::LeaveTrail() {
  // Frame counts beyond any int cannot come from a lifetime, but a cast must not be undefined.
  const int64_t n = frameCounter_ < 1e9f ? static_cast<int64_t>(frameCounter_) : 0;
  // Puts the trail 20 units behind along x: at a heading of 0 it appears to the left of the
  // bullet. The vertical part of the heading is not used.
  const float back = 20.0f * VeskMath::Cos(angle_);
  if (n % 5 == 0) Effect(position_.x - back, position_.y + static_cast<float>(VeskMath::RandInt(-20, 20)), 45, angle_, 4);
  if (n % 6 == 0) Effect(position_.x - back, position_.y + static_cast<float>(VeskMath::RandInt(-20, 20)), 81, angle_, 6);
}

void CActBullet::Register() {
  CIngameCollManager* coll = CIngameCollManager::GetInstance();
  if (!coll) return;
  const CollisionCallback hit = BulletHitRules::CallbackOf(hitRule_);
  const int32_t group = GetCollisionGroup();
  const float r = hitRadius_;
  // A radius of 15 gives a box 30 wide and high, centred on the position.
  if (boxShape_) {
    coll->AddAttackBox(this, hit, group, position_.x - r, position_.y - r, position_.x + r, position_.y + r);
  } else {
    coll->AddAttackCircle(this, hit, group, position_.x, position_.y, r);
  }
}

// Since y grows downward, speed 2 at angle 0x4000 gives a velocity of 0 across and 2 down.
void CActBullet::VelocityFrom(int32_t angle) {
  float s = 0.0f;
  float c = 0.0f;
  VeskMath::SinCos(angle, &s, &c);
  vx_ = speed_ * c;
  vy_ = speed_ * s;
}

// The last stage of each move pattern. Patterns only prepare the velocity and pass the angle the
// picture should show, which spinning kinds ignore.
void CActBullet::Finish(int32_t flightAngle) {
  if (turnWithDirection_) displayRotation_ = flightAngle;
  SetPosition(position_.x + vx_, position_.y + vy_);
}

// The first frame flies at the starting speed and acceleration joins from the second: with speed 1
// and 0.01 added, the moves are 1.00, then 1.01, as long as Accelerating() holds.
void CActBullet::MoveStraight() {
  if (moveStep_ == 0) {
    VelocityFrom(angle_);
    SetStep(1);
  } else if (moveStep_ == 1) {
    if (Accelerating()) speed_ += acceleration_;
    VelocityFrom(angle_);
  }
  Finish(angle_);
}

void CActBullet::MoveStraightAlt() {
  if (moveStep_ == 0) {
    VelocityFrom(angle_);
    SetStep(1);
  } else if (moveStep_ == 1) {
    float s = 0.0f;
    float c = 0.0f;
    VeskMath::SinCos(angle_, &s, &c);
    if (Accelerating()) speed_ += acceleration_;
    vx_ = speed_ * c;
    vy_ = speed_ * s;
  }
  Finish(angle_);
}

void CActBullet::MoveCurve() {
  if (moveStep_ == 0) {
    VelocityFrom(angle_);
    SetStep(1);
  } else if (moveStep_ == 1) {
    // Turns by moveInt_ on each frame until the frame count passes moveFloat_, then flies
    // straight. With 256 and 64 the turns fall on frames 2 to 65, 64 of them, which add up to
    // 16384, a quarter circle.
    angle_ = AddAngle(angle_, moveInt_);
    VelocityFrom(angle_);
    if (moveFloat_ < frameCounter_) SetStep(2);
  } else {
    VelocityFrom(angle_);
  }
  // Added in each step without asking Accelerating(), and after the velocity is set, so it shows
  // from the next frame on.
  speed_ += acceleration_;
  Finish(angle_);
}

// Spends its first frame choosing a target and flies from the second. The aim is taken once, so
// the bullet does not follow a player who moves later. angle_ is an offset from that aim: 0 heads
// straight for the target.
void CActBullet::MoveAimed() {
  if (moveStep_ == 0) {
    CPlayerMonitor* monitor = CPlayerMonitor::HasInstance() ? CPlayerMonitor::GetInstance() : nullptr;
    int32_t best = 0;
    float bestDistance = 100000.0f;
    for (int32_t i = 0; monitor && i < 4; ++i) {
      CActPlayer* player = monitor->GetPlayer(i);
      if (!player || player->IsDead()) continue;
      const float dx = player->GetX() - position_.x;
      const float dy = player->GetY() - position_.y;
      const float d = std::sqrt(dx * dx + dy * dy);
      // A player exactly at the bullet's position gives no direction and is passed over.
      if (d > 0.0f && d < bestDistance) {
        bestDistance = d;
        best = i;
      }
    }
    // If nobody qualified, best is still 0 and player 0 is aimed at, even when dead. Without a
    // target aimAngle_ keeps its value, 0 after Reset, and angle_ alone sets the course.
    CActPlayer* target = monitor ? monitor->GetPlayer(best) : nullptr;
    if (target) aimAngle_ = VeskMath::Atan2(target->GetX() - position_.x, target->GetY() - position_.y);
    SetStep(1);
  } else if (moveStep_ == 1) {
    if (Accelerating()) speed_ += acceleration_;
    VelocityFrom(AddAngle(angle_, aimAngle_));
  }
  Finish(AddAngle(angle_, aimAngle_));
}

void CActBullet::MoveLob() {
  if (moveStep_ == 0) {
    VelocityFrom(angle_);
    SetStep(1);
  } else {
    vy_ += kLobTable.value[0] + kLobTable.gravity;
    // Limits the speed both ways, so a long fall does not go on gaining speed.
    if (vy_ >= kLobTable.max) vy_ = kLobTable.max;
    if (vy_ < kLobTable.min) vy_ = kLobTable.min;
  }
  // Drag takes 0.07 a frame from the sideways speed and sets it to zero once it is within that
  // amount, or it would flicker around zero. A throw at 3 stops sideways after about 43 frames.
  if (vx_ > kLobDrag) {
    vx_ -= kLobDrag;
  } else if (vx_ < -kLobDrag) {
    vx_ += kLobDrag;
  } else {
    vx_ = 0.0f;
  }
  Finish(angle_);
}

// Acceleration goes to the vertical speed alone, so the path bends while vx_ stays as launched.
// Starting at vy_ -9 with 0.05 a frame, the rise lasts about 180 frames if Accelerating() holds
// that long. The picture keeps the launch angle throughout.
void CActBullet::MoveFall() {
  if (moveStep_ == 0) {
    VelocityFrom(angle_);
    SetStep(1);
  } else if (moveStep_ == 1) {
    if (Accelerating()) vy_ += acceleration_;
  }
  Finish(angle_);
}

void CActBullet::Draw() {
  if (sprite_.GetImage() < 0) return;
  float cx = 0.0f;
  float cy = 0.0f;
  // Without a camera the world position serves as the screen position.
  if (CCameraObject::HasInstance()) {
    cx = CCameraObject::GetInstance()->GetX();
    cy = CCameraObject::GetInstance()->GetY();
  }
  sprite_.SetScreenPosition(position_.x - cx, position_.y - cy);
  sprite_.Draw();
}

void CActBullet::Vanish() {
  // The two blasts have no picture of their own and end without the vanishing effect.
  if (bulletKind_ != kBulletBombBlast && bulletKind_ != kBulletBottleBlast) {
    Effect(position_.x, position_.y, kEffectVanish, 0, 0);
  }
  Kill();
}

void CActBullet::Explode() {
  // Set before anything else, so further touches in the same pass find the bomb already handled.
  SetFlag(kFlagHandled);
  RequestSound(kSoundBomb);
  Effect(position_.x, position_.y, 43, 0, 0);
  Effect(position_.x, position_.y, 43, 0, 0);
  Effect(position_.x, position_.y, 53, 0, 0);
  for (int i = 0; i < 10; ++i) Effect(position_.x, position_.y, 17, VeskMath::RandInt(0, 0x10000), 13);
  // The blast is a bullet of its own, placed 25 up and left of the bomb. It does the damage
  // through the blast rule after the bomb is gone.
  CActBulletFactory::CreateBullet({kMoveStay, kBulletBombBlast, 8.0f, 1}, position_.x - 25.0f, position_.y - 25.0f, 0);
  Kill();
}

void CActBullet::OnEvent(int32_t code) {
  switch (code) {
    case kEventBulletVanish:
      Vanish();
      break;
    case kEventBulletReverse:
      Reverse();
      SetFlag(kFlagHandled);
      // The shot survives two reversals and vanishes on the third.
      if (++bounceCount_ == 3) Vanish();
      break;
    case kEventBulletExplode:
      Explode();
      break;
    default:
      break;
  }
}

// Shared by the hash and the dump so that both cover the same fields in the same order. State
// added to the bullet that affects play belongs here, or two runs could drift apart unnoticed.
void CActBullet::VisitFields(IFieldVisitor& f) const {
  f.Field("bstate", state_);
  f.Field("pattern", movePattern_);
  f.Field("bkind", bulletKind_);
  f.Field("anim", animation_);
  f.Field("fc", frameCounter_);
  f.Field("mstep", moveStep_);
  f.Field("sf", stepFrames_);
  f.Field("aim", aimAngle_);
  f.Field("offw", offHalfWidth_);
  f.Field("offh", offHalfHeight_);
  f.Field("vx", vx_);
  f.Field("vy", vy_);
  f.Field("speed", speed_);
  f.Field("accel", acceleration_);
  f.Field("angle", angle_);
  f.Field("rot", displayRotation_);
  f.Field("spin", rotationSpeed_);
  f.Field("turn", turnWithDirection_);
  f.Field("mint", moveInt_);
  f.Field("life", lifetime_);
  f.Field("mfloat", moveFloat_);
  f.Field("damage", damage_);
  f.Field("dkind", damageKind_);
  f.Field("radius", hitRadius_);
  f.Field("bounces", bounceCount_);
  std::shared_ptr<CActBase> ignored = ignored_.lock();
  // A serial can be compared between runs where an address cannot; 0 stands for no ignored actor.
  f.Field("ignored", ignored ? ignored->GetSerial() : 0u);
  f.Field("hit", static_cast<int32_t>(hitRule_));
  f.Field("box", boxShape_);
  f.Field("selector", collisionSelector_);
  f.Sprite(&sprite_);
}

void CActBullet::HashState(CStateHash& hash) const {
  // The base class goes first here and in DumpState, so the two stay in the same order.
  CActBase::HashState(hash);
  CFieldHasher hasher(hash);
  VisitFields(hasher);
}

void CActBullet::DumpState(std::string* out) const {
  CActBase::DumpState(out);
  CFieldDumper dumper(out);
  VisitFields(dumper);
}
