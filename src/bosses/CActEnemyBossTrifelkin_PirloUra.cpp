/*
 * Describes the alternate ring-firing companion as data: two patterns of four steps, each step a
 * box to fly into, a length, a shot time and a ring. The patterns differ in how their bullets move
 * and in how dense and fast the rings are. The constructor passes kKind to the shared companion
 * class, which plays it.
 */
#include "src/bosses/CActEnemyBossTrifelkin_PirloUra.h"

namespace {

using Companion = CActEnemyTrifelkinCompanion;
using Step = Companion::stStep;

// Into a box ten wide at 2 a frame, from its top-left corner.
constexpr Step To(float x, float y, int32_t length) { return Step{}.Within(x, x + 10, y, y + 10, 2).Lasting(length); }

// The speed change of 0 keeps these rings at the speed given in Fires, from 1.2 to 1.7 depending
// on the step.
constexpr Companion::stPattern kFirst = Companion::stPattern{}.BeatenAt(895).Bullets(99999, 0.0f, 0, 0, 0.0f);
// The second pattern's rings slow down as they fly.
constexpr Companion::stPattern kSecond = Companion::stPattern{}.BeatenAt(895).Bullets(2000, -0.01f, 160, 160, 0.0f);

}  // namespace

// Each ring's limit is one above a whole number of steps, which sets its bullet count: 15 x 4369 =
// 65535 under 65536, 18 x 3640 = 65520 under 65521, up to 30 x 2184 = 65520 under 65521 in the
// last step. A new step value needs a new limit worked out the same way.
const CActEnemyTrifelkinCompanion::stKind CActEnemyBossTrifelkin_PirloUra::kKind =
    stKind{}
        .ReportsTo(111, true)
        .Sheet(36, kPirloSheetAnims)
        .Alpha(255, 1)
        .Rings()
        .RestPose(kRestPoseEarly)
        .Patterns(kFirst.Steps(To(880, 480, 800).At(400).Fires(50, 1.2f).Ring(4369, 65536).AlphaAfter(240),
                               To(160, 680, 800).Every(400).Fires(50, 1.5f).Ring(3640, 65521).AlphaAfter(170),
                               To(1080, 840, 800).Every(400).Fires(50, 1.2f).Ring(3449, 65532).AlphaAfter(170),
                               To(80, 1080, 800).Every(400).Fires(50, 1.7f).Ring(3276, 65521).AlphaAfter(240)),
                  kSecond.Steps(To(320, 440, 900).Every(700).Fires(50, 3.2f).Ring(2427, 65530).AlphaAfter(240),
                                To(920, 440, 900).At(500).Fires(51, 3.2f).Ring(2621, 65526).AlphaAfter(240),
                                To(200, 1160, 870).At(600).Fires(51, 3.2f).Ring(2427, 65530).AlphaAfter(240),
                                // The last point's x is a line, not a band.
                                Step{}
                                    .Within(920, 920, 1160, 1170, 2)
                                    .Lasting(870)
                                    .At(500)
                                    .Fires(50, 3.2f)
                                    .Ring(2184, 65521)
                                    .AlphaAfter(240)));
