/*
 * Describes the alternate Velmit's fight as a constant script and hands it to the base boss,
 * adding no behaviour of its own. Three builders make the steps and fill the parts a step does not
 * use with the kNo values. The steps are grouped in three lists, each of which leads back to its
 * own start.
 */
#include "src/enemies/CActEnemyBossVelmitUra.h"

namespace {

constexpr stVelmitDrift kNoDrift{0.0f, 0.0f, 0, 0.0f};
// A first field of -1 marks an unused spray; 0 would not do, as two sprays of the script start
// with 0.
constexpr stVelmitSpray kNoSpray{-1, false, 0, 0, 0, 0.0f, 0, 0};
constexpr stVelmitCall kNoCall{-1, 0, false, {}};

constexpr stVelmitStep Drift(float h, float v, int32_t w, float k, const stVelmitCall& call, int32_t bound,
                             int32_t next) {
  return {eVelmitMove::kDrift, {h, v, w, k}, eVelmitFace::kNever, kNoSpray, call, bound, next};
}
constexpr stVelmitStep Rise(int32_t bound, int32_t next) {
  return {eVelmitMove::kRise, kNoDrift, eVelmitFace::kNever, kNoSpray, kNoCall, bound, next};
}
constexpr stVelmitStep Still(eVelmitFace face, const stVelmitSpray& spray, const stVelmitCall& call, int32_t bound,
                             int32_t next) {
  return {eVelmitMove::kStill, kNoDrift, face, spray, call, bound, next};
}

// The number before each list is its step count: 3, 4 and 2. A step's last number is the index of
// the next, so the first list runs 0, 1, 2 and back to 0. Inserting a step means correcting both.
constexpr stVelmitScript kScript = {
    700.0f,
    300.0f,
    840.0f,
    {
        {3,
         {Drift(1.2f, 0.8f, 700, 2.5f, kNoCall, 700, 1), Rise(200, 2),
          Still(eVelmitFace::kEveryFrame, {0, false, 0, 6, 200, 120.0f, 12000, 0}, kNoCall, 440, 0)}},
        {4,
         {Drift(1.5f, 0.9f, 900, 2.3f, kNoCall, 700, 1),
          Still(eVelmitFace::kNever, kNoSpray, {180, 2, false, {{-40.0f, 20.0f}, {40.0f, 20.0f}}}, 300, 2),
          Rise(200, 3),
          // A turning fan: straight shots along the nearest angle, turned further before each.
          Still(eVelmitFace::kFirstTwoFrames, {0, false, 340, 1, 120, 80.0f, 3000, 0}, kNoCall, 500, 0)}},
        {2,
         {Drift(2.0f, 1.0f, 800, 2.4f, {300, 1, true, {{-40.0f, -20.0f}}}, 500, 1),
          Still(eVelmitFace::kNever, {60, true, 0, 6, 200, 120.0f, 12000, 6000}, kNoCall, 700, 0)}},
    },
};

}  // namespace

CActEnemyBossVelmitUra::CActEnemyBossVelmitUra() : CActEnemyBossVelmit(kScript) {}
