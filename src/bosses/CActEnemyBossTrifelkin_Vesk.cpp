/*
 * Describes the pair-firing companion as data and draws it. Both patterns fly the same four
 * points; First and Second add the timing, and Pattern adds the bullet values, which differ
 * between the patterns in the turn alone. The shared companion class plays the table, while Draw
 * reads the state and alpha that class keeps.
 */
#include "src/bosses/CActEnemyBossTrifelkin_Vesk.h"

namespace {

using FairyFlight::Above;
using FairyFlight::Below;
using Companion = CActEnemyTrifelkinCompanion;
using Step = Companion::stStep;

// The four points of both patterns.
constexpr Step kPoint1 = Step{}.Flies(Below(1450, 1), Above(1440, -1), Above(1240, -1), Below(1250, 1));
constexpr Step kPoint2 = Step{}.Flies(Above(520, -1), Below(520, 1), Above(880, -1), Below(890, 1)).Poses(1, 0);
constexpr Step kPoint3 = Step{}.Flies(Below(1240, 1), Above(1240, -1), Above(720, -1), Below(730, 1));
constexpr Step kPoint4 = Step{}.Flies(Below(1080, 1), Above(1080, -1), Above(280, -1), Below(290, 1));

// A pair every 200 frames in the first pattern, every 150 in the second.
constexpr Step First(const Step& point, int32_t length, int32_t kind) {
  // `length` is a parameter because the first step lasts 1060 frames and the other three 1660; the
  // second pattern uses 1660 throughout.
  return point.Lasting(length).Every(200).Fires(kind, 2.0f).AlphaAfter(170);
}
constexpr Step Second(const Step& point, int32_t kind) {
  return point.Lasting(1660).Every(150).Fires(kind, 2.0f).AlphaAfter(170);
}
constexpr Companion::stPattern Pattern(float turn) {
  return Companion::stPattern{}.BeatenAt(897).Bullets(1200, 0.0f, 100, 100, turn);
}

}  // namespace

// Poses(1, 0) on the second pattern's third step changes the copy that Second returned, so kPoint3
// and the first pattern's third step keep their poses.
const CActEnemyTrifelkinCompanion::stKind CActEnemyBossTrifelkin_Vesk::kKind =
    stKind{}
        .ReportsTo(131, false)
        .Sheet(37, kVeskSheetAnims)
        .Alpha(0, 2)
        .RestZeroesCounter()
        .RestPose(kRestNoPose)
        .KnowsHeld()
        .Patterns(Pattern(120.0f).Steps(First(kPoint1, 1060, 10), First(kPoint2, 1660, 10), First(kPoint3, 1660, 12),
                                        First(kPoint4, 1660, 11)),
                  // The third point turns the other way round in the second pattern.
                  Pattern(520.0f).Steps(Second(kPoint1, 10), Second(kPoint2, 10), Second(kPoint3, 12).Poses(1, 0),
                                        Second(kPoint4, 11)));

void CActEnemyBossTrifelkin_Vesk::Draw() {
  // The test covers the marker too: without it the marker would show while the companion is not
  // awake.
  if (activeState_ != kActivityAwake) return;
  DrawSprite();
  DrawAimMarker(alpha_);
}
