/*
 * Describes the ring-firing companion as data: four flight points serve two patterns, and First
 * and Second lay the shots over them. The constructor hands the finished kKind to the shared
 * companion class, which flies and fires from it.
 */
#include "src/bosses/CActEnemyBossTrifelkin_Pirlo.h"

namespace {

using FairyFlight::Above;
using FairyFlight::Below;
using Companion = CActEnemyTrifelkinCompanion;
using Step = Companion::stStep;

// The four points of both patterns.
constexpr Step kPoint1 = Step{}.Flies(Below(170, 1), Above(160, -1), Above(1240, -1), Below(1250, 1));
// From here to point 4 the two x bounds meet at one value, such as 280, where point 1 has a band
// of ten; y keeps its band, here 720 to 730.
constexpr Step kPoint2 = Step{}.Flies(Above(280, -1), Below(280, 1), Above(720, -1), Below(730, 1)).Poses(1, 0);
constexpr Step kPoint3 = Step{}.Flies(Below(760, 1), Above(760, -1), Above(400, -1), Below(410, 1));
constexpr Step kPoint4 = Step{}.Flies(Below(1160, 1), Above(1160, -1), Above(560, -1), Below(570, 1));

// A ring of six 50s every 400 frames in the first pattern, of thirteen every 700 in the second.
constexpr Step First(const Step& point, int32_t alpha) {
  // The limit is one past the last step of the ring: 6 x 10922 = 65532, just below 65533. Change
  // both numbers together or the ring gains or loses a bullet.
  return point.Lasting(1500).Every(400).Fires(50, 1.2f).Ring(10922, 65533).AlphaAfter(alpha);
}
constexpr Step Second(const Step& point) {
  return point.Lasting(1500).Every(700).Fires(50, 1.2f).Ring(5041, 65534).AlphaAfter(240);
}
constexpr Companion::stPattern kPattern = Companion::stPattern{}.BeatenAt(897).Bullets(99999, 0.0f, 0, 0, 0.0f);

}  // namespace

const CActEnemyTrifelkinCompanion::stKind CActEnemyBossTrifelkin_Pirlo::kKind =
    stKind{}
        .ReportsTo(131, true)
        .Sheet(36, kPirloSheetAnims)
        .Alpha(0, 2)
        .Rings()
        .BeatenPoseAlways()
        .RestPose(kRestPoseAlways)
        .Patterns(kPattern.Steps(First(kPoint1, 240), First(kPoint2, 170), First(kPoint3, 170), First(kPoint4, 240)),
                  kPattern.Steps(Second(kPoint1), Second(kPoint2), Second(kPoint3), Second(kPoint4)));
