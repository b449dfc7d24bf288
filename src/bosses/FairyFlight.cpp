/*
 * Holds the fairy sheet's animation table, the draw of the next flight step and the fade colour.
 */
#include "src/bosses/FairyFlight.h"

#include "engine/math/VeskMath.h"

namespace FairyFlight {

namespace {

constexpr stAnimEntry Strip(int16_t number, int16_t frames, float x, float y, float ticks, float w, float ax,
                            float ay) {
  return {number, frames, x, y, ticks, ax, ay, w, 53.0f, w, 53.0f, 32767, 1, 0, {0, 0}};
}

}  // namespace

const stAnimEntry kFairySheetAnims[kPoseCount] = {
    Strip(0, 6, 0.0f, 0.0f, 7.0f, 33.0f, 16.0f, 26.0f),   Strip(1, 6, 198.0f, 0.0f, 7.0f, 33.0f, 16.0f, 26.0f),
    Strip(2, 4, 0.0f, 53.0f, 7.0f, 40.0f, 20.0f, 26.0f),  Strip(3, 4, 198.0f, 53.0f, 7.0f, 40.0f, 20.0f, 26.0f),
    Strip(4, 2, 0.0f, 106.0f, 8.0f, 40.0f, 20.0f, 33.0f), Strip(5, 2, 198.0f, 106.0f, 8.0f, 40.0f, 20.0f, 33.0f),
};

int32_t NextStep(int32_t present, int32_t instead) {
  const int32_t drawn = VeskMath::RandInt(1, 4);
  // With present 2 and instead 3, even draws give 3 half the time and 1 or 4 a quarter each.
  return drawn == present ? instead : drawn;
}

uint32_t WhiteWithAlpha(int32_t alpha) {
  // Clamped before the shift, since 300 would lose its top bit and show as 44.
  const uint32_t a = static_cast<uint32_t>(alpha < 0 ? 0 : alpha > 255 ? 255 : alpha);
  return a << 24 | 0x00FFFFFFu;
}

}  // namespace FairyFlight
