/*
 * Each frame moves the fairy, takes one shot count and lets the mode decide what that count fires.
 * Modes 0 to 4 compare the count with a period, while modes 5 and 6 hand it to Burst, which
 * compares it with a window. The aim taken at the window's start is kept in nearestAngle_ for the
 * burst's later shots.
 */
#include "src/bosses/CActEnemyMiniFairyGreen.h"

#include "engine/math/VeskMath.h"
#include "src/bosses/FairyCommon.h"
#include "src/shell/SoundRequest.h"

namespace {

using FairyCommon::Divisible;

// Pattern 6 aims at the nearest player; the angle given is the offset from that aim.
constexpr stShot kSpreadShot = {6, 17, 1.0f, 1200, 0.02f, 100, 0.0f};
constexpr stShot kSlowAimedShot = {6, 15, 0.2f, 600, 0.05f, 80, 0.0f};
constexpr stShot kSlowStraightShot = {3, 16, 0.2f, 600, 0.05f, 0, 0.0f};
constexpr stShot kBigAimedShot = {6, 33, 2.0f, 600, 0.05f, 300, 0.0f};
constexpr int32_t kThree[] = {0, -1000, 1000};
// Mode 4's waves, 9 counts apart: one shot, two, three.
constexpr int32_t kWave1[] = {0};
constexpr int32_t kWave2[] = {-500, 500};
constexpr int32_t kWave3[] = {0, -1300, 1300};

}  // namespace

void CActEnemyMiniFairyGreen::AimedSpread(const int32_t* angles, int count) {
  FairyCommon::Flash(position_.x, position_.y);
  for (int i = 0; i < count; ++i) FairyCommon::Shoot(kSpreadShot, position_.x - 20.0f, position_.y - 20.0f, angles[i]);
}

void CActEnemyMiniFairyGreen::Burst(int64_t c, int64_t every, int32_t kind) {
  const int64_t first = placementInt1_;
  const int64_t last = first + placementInt2_;
  // The aim is taken on this one count, so the burst keeps its direction even if the player moves
  // during the window.
  if (c == first) {
    FindNearestPlayer();
    FairyCommon::Flash(position_.x, position_.y);
  }
  // The multiple is of the count itself, not of the time since the window opened: a window of
  // 50..100 with every 12 fires at 60, 72, 84 and 96.
  if (c >= first && c <= last && c % every == 0) {
    RequestSound(FairyCommon::kSmallShotSound);
    const int32_t angle = FairyCommon::Angle(static_cast<int64_t>(nearestAngle_) - 8000 + VeskMath::RandInt(0, 16000));
    const stShot shot = {3, kind, 5.0f, FairyCommon::kForever, -0.05f, 80, 0.0f};
    FairyCommon::Shoot(shot, position_.x - 26.0f, position_.y - 24.0f, angle);
  }
}

void CActEnemyMiniFairyGreen::Update() {
  if (!BeginFrame()) return;
  MoveAlongAngle();
  const int64_t c = CountShot();
  // The default is written back into the placement field, so later frames find 120 there.
  if (placementFloat2_ == 0.0f) placementFloat2_ = kDefaultPeriod;
  const int64_t p = PlacementFloatToInt(placementFloat2_);
  const float x = position_.x, y = position_.y;
  switch (mode_) {
    case 0:
      if (c >= 10 && Divisible(c, p)) AimedSpread(kThree, 3);
      break;
    case 1:
    case 2:
      if (c >= 10 && Divisible(c, p)) {
        FairyCommon::Flash(x, y);
        if (mode_ == 1) {
          FairyCommon::Shoot(kSlowAimedShot, x - 20.0f, y - 20.0f, 0);
        } else {
          FairyCommon::Shoot(kSlowStraightShot, x - 20.0f, y - 20.0f, placementInt2_);
        }
      }
      break;
    case 3:
      if (c >= 5 && Divisible(c, p)) {
        FairyCommon::Flash(x, y);
        FairyCommon::Shoot(kBigAimedShot, x - 20.0f, y - 20.0f, 0);
      }
      break;
    case 4:
      if (c >= 10) {
        // With a period of 120 the three waves fall on counts 102, 111 and 120.
        if (Divisible(c + 18, p)) AimedSpread(kWave1, 1);
        if (Divisible(c + 9, p)) AimedSpread(kWave2, 2);
        if (Divisible(c, p)) AimedSpread(kWave3, 3);
      }
      break;
    case 5:
      Burst(c, 12, 22);
      // Runs after Burst, so the window's last count can still fire: a window of 60..90 restarts
      // the count at 91.
      if (c > static_cast<int64_t>(placementInt1_) + placementInt2_) shotCounter_ = 0;
      break;
    case 6:
      Burst(c, 9, 24);
      break;
    default:
      break;
  }
  EndFrame();
}
