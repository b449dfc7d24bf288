/*
 * Describes the alternate pair-firing companion as data and draws it. Each of its two patterns
 * sets a firing window, the bullet values and four boxes to fly to, with the bullet kind chosen
 * per step. The shared companion class plays the table.
 */
#include "src/bosses/CActEnemyBossTrifelkin_VeskUra.h"

namespace {

using Companion = CActEnemyTrifelkinCompanion;
using Step = Companion::stStep;

// Into a box ten wide at 2 a frame, from its top-left corner; a pair of `kind` late in the step.
constexpr Step To(float x, float y, int32_t length, int32_t every, int32_t kind) {
  // To(80, 520, ...) gives the box 80 to 90 by 520 to 530. `every` is a period in frames that
  // counts within the pattern's window, not over the whole step.
  return Step{}.Within(x, x + 10, y, y + 10, 2).Lasting(length).Every(every).Fires(kind, 2.0f).AlphaAfter(170);
}

}  // namespace

// The fourth Bullets value belongs to a pair's second bullet: -100 against 100 turns it the other
// way in the first pattern, while the second pattern gives both bullets 60.
const CActEnemyTrifelkinCompanion::stKind CActEnemyBossTrifelkin_VeskUra::kKind =
    stKind{}
        .ReportsTo(111, false)
        .Sheet(37, kVeskSheetAnims)
        .Alpha(255, 2)
        .RestZeroesCounter()
        .RestPose(kRestPoseAlways)
        .KnowsHeld()
        .Patterns(Companion::stPattern{}
                      .BeatenAt(896)
                      .Window(500, 600)
                      .Bullets(1200, 0.0f, 100, -100, 320.0f)
                      .Steps(To(80, 520, 832, 20, 13), To(1200, 520, 91, 20, 12), To(80, 1200, 870, 20, 10),
                             To(1200, 1200, 790, 20, 11)),
                  Companion::stPattern{}
                      .BeatenAt(895)
                      .Window(500, 700)
                      .Bullets(1900, 0.0f, 60, 60, 520.0f)
                      .Steps(To(440, 520, 900, 30, 10), To(440, 1080, 900, 30, 11), To(840, 520, 900, 30, 10),
                             To(840, 1080, 900, 30, 12)));

void CActEnemyBossTrifelkin_VeskUra::Draw() {
  if (activeState_ != kActivityAwake) return;
  DrawSprite();
  DrawAimMarker(alpha_);
}
