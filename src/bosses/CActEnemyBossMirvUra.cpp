/*
 * Supplies the table that makes the shared fairy script faster and denser, and draws the boss with
 * its marker. The helpers build steps and volleys at compile time, kUraKind puts them together by
 * fight state, and the base class does the flying, drawing of steps and firing from it.
 */
#include "src/bosses/CActEnemyBossMirvUra.h"

namespace {

using FairyFlight::Above;
using FairyFlight::Below;
using FairyFlight::kPoseByX;
using FairyFlight::kPoseThen;
using Mirv = CActEnemyBossMirv;

constexpr FairyFlight::stPose Then(int32_t a, int32_t b) { return {kPoseThen, {a, b}}; }
constexpr FairyFlight::stPose ByX(int32_t a, int32_t b) { return {kPoseByX, {a, b}}; }

// To x and y at 3 a frame: x < px: +3, x > px: -3; y > py: -3, y < py + 10: +3.
constexpr Mirv::stStep To(float px, float py, const FairyFlight::stPose& pose, int32_t instead,
                          const Mirv::stVolley& v) {
  return {{Below(px, 3), Above(px, -3)}, {Above(py, -3), Below(py + 10.0f, 3)}, pose, instead, v};
}

// Every 20 frames from 200 to 300 makes 6 fans; the last point's window to 400 makes 11. Each fan
// sets the alpha back to 100.
constexpr Mirv::stVolley Fan(int32_t to) {
  return Mirv::stVolley::Of(Mirv::kFan)
      .Every(20)
      .Window(200, to)
      .Kinds(33, 32, 32)
      .Bullet(6, 2.0f, 1200, 0.01f)
      .Moves(200, 0.0f)
      .AlphaAfter(100);
}
// 15 x 4369 = 65535, one unit short of a full turn, so the shots are spread evenly all round.
constexpr Mirv::stVolley kRingOf15 = Mirv::stVolley::Of(Mirv::kRing)
                                         .Every(20)
                                         .Window(200, 300)
                                         .Kind(11)
                                         .Bullet(2, 2.0f, 1200, 0.0f)
                                         .Moves(120, 320.0f)
                                         .Ring(4369, 15)
                                         .AlphaAfter(100);
// With no window set, this fires on every 20th frame of the whole step. The bullets start at speed
// 0 and have only their acceleration to gain speed.
constexpr Mirv::stVolley Stream(int32_t kind) {
  return Mirv::stVolley::Of(Mirv::kSingle)
      .Every(20)
      .Kind(kind)
      .Bullet(3, 0.0f, 1800, 0.003f)
      .Moves(800, 0.0f)
      .RandomAngle()
      .AlphaAfter(100);
}
// The angle step is a full turn divided by the shots and rounded down: 65536 / 18 gives 3640, and
// 65536 / 23 gives 2849 below.
constexpr Mirv::stVolley kRingOf18 =
    Mirv::stVolley::Of(Mirv::kRing).Every(200).Kind(10).Bullet(2, 1.8f, 1800, 0.0f).Moves(20, 300.0f).Ring(3640, 18);
constexpr Mirv::stVolley kRingOf23 =
    Mirv::stVolley::Of(Mirv::kRing).Every(200).Kind(12).Bullet(3, 0.5f, 1800, 0.002f).Moves(400, 180.0f).Ring(2849, 23);
// Every 9 frames from the step counter 200 on.
constexpr Mirv::stVolley Scatter(int32_t kind) {
  // The huge upper bound is needed because a negative one would drop the 200 too. In a step of 350
  // frames the multiples of 9 run from 207 to 342: 16 volleys of three.
  return Mirv::stVolley::Of(Mirv::kScatter)
      .Every(9)
      .Window(200, 0x7FFFFFFF)
      .Kind(kind)
      .Bullet(3, 3.0f, 1800, 0.002f)
      .Moves(400, 180.0f)
      .RandomAngle();
}

// The first point's x tests run the other way round: back first, then forward.
constexpr Mirv::stStep kFirstPoint = {
    {Above(160, -3), Below(160, 3)}, {Above(280, -3), Below(290, 3)}, ByX(3, 2), 0, Fan(300)};

// The later fight states fade slower and draw among four points.
constexpr Mirv::stFight kLater = Mirv::stFight{}.Fade(2).FirstDrawn(1, 3).NextDrawn(1, 4, 1);

}  // namespace

// A step's number is its place in the list, and the draws and substitutes refer to it, so
// reordering means changing them too. The first fight fills all five places of the array. Its step
// 1 draws from 2 up, so it cannot draw itself and its substitute 0 is not reached.
const CActEnemyBossMirv::stKind CActEnemyBossMirvUra::kUraKind = {
    MirvParams(4, 5),
    {Mirv::stFight{}.Fade(4).FirstDrawn(1, 5).NextDrawn(1, 5, 2).Lasting(600).Steps(
         {kFirstPoint, To(1040, 280, Then(2, 3), 3, Fan(300)), To(600, 600, Then(2, 3), 4, kRingOf15),
          To(1080, 800, ByX(2, 3), 5, Fan(300)), To(120, 800, ByX(2, 3), 1, Fan(400))}),
     kLater.Lasting(400).Steps({To(120, 600, ByX(2, 3), 2, Stream(9)), To(1080, 600, ByX(2, 3), 1, Stream(6)),
                                To(600, 960, ByX(2, 3), 4, Stream(7)), To(600, 240, ByX(2, 3), 2, Stream(8))}),
     kLater.Lasting(350).Steps({To(240, 280, ByX(2, 3), 2, kRingOf18), To(880, 280, ByX(2, 3), 1, kRingOf23),
                                To(120, 920, ByX(2, 3), 4, Scatter(4)), To(1080, 920, ByX(2, 3), 2, Scatter(3))})},
    true,
    true,
};

// The marker takes the same alpha as the sprite, so both fade together.
void CActEnemyBossMirvUra::Draw() {
  DrawSprite();
  DrawAimMarker(alpha_);
}
