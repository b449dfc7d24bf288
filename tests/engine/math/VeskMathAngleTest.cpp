#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/math/VeskMath.h"

namespace {

TEST(VeskMathAngle, SineAndCosine) {
  EXPECT_EQ(VeskMath::Sin(0x4000), 1.0f);
  EXPECT_EQ(VeskMath::Cos(0), 1.0f);
  EXPECT_EQ(VeskMath::Sin(0), 0.0f);
  // Only the low 16 bits count, also for negative angles and near the ends of the 32-bit range.
  EXPECT_EQ(VeskMath::Sin(0x18000), VeskMath::Sin(0x8000));
  EXPECT_EQ(VeskMath::Sin(-0x4000), VeskMath::Sin(0xC000));
  EXPECT_EQ(VeskMath::Sin(-0x4000), -1.0f);
  EXPECT_EQ(VeskMath::Cos(INT32_MAX), VeskMath::Sin(0x3FFF));
  EXPECT_EQ(VeskMath::Cos(INT32_MIN), VeskMath::Sin(0x4000));
  float s, c;
  VeskMath::SinCos(0x2345, &s, &c);
  EXPECT_EQ(s, VeskMath::Sin(0x2345));
  EXPECT_EQ(c, VeskMath::Sin(0x6345));
}

TEST(VeskMathAngle, SineTableIsCloseToTheTrueSine) {
  // The recipe works on float angles: the step 2pi / 65536 and each multiple of it are rounded to float
  // (together up to 4.2e-7 near 2pi) before the sine is taken.
  for (int a = 0; a < 0x10000; a += 7) {
    ASSERT_NEAR(VeskMath::Sin(a), std::sin(a * 2.0 * M_PI / 65536.0), 5e-7) << a;
  }
}

struct stAtanRow {
  float x, y;
  std::int32_t angle;
};

TEST(VeskMathAngle, Atan2Rows) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const float big = std::ldexp(1.0f, 100);
  // t(1, 2) = table[4096] = 4836 and t(1, 1) = table[8192] = 8191.
  const stAtanRow rows[] = {
      // Axes and the zero vector.
      {0, 0, 0x4000}, {0, 5, 0x4000}, {0, -5, 0xC000}, {3, 0, 0}, {-3, 0, 0x8000},
      {-0.0f, 2, 0x4000}, {0, -0.0f, 0x4000}, {3, -0.0f, 0}, {-3, -0.0f, 0x8000},
      // The eight octants, one vector each, in turn.
      {2, 1, 4836}, {1, 2, 0x4000 - 4836}, {-1, 2, 0x4000 + 4836}, {-2, 1, 0x8000 - 4836},
      {-2, -1, 0x8000 + 4836}, {-1, -2, 0xC000 - 4836}, {1, -2, 0xC000 + 4836}, {2, -1, 0x10000 - 4836},
      // The diagonals sit on the boundaries of the cases.
      {1, 1, 8191}, {-1, 1, 0x8000 - 8191}, {-1, -1, 0x8000 + 8191}, {1, -1, 0x10000 - 8191},
      // Just below the +x axis: 0x10000, the same 16-bit angle as 0.
      {1, -0.0001f, 0x10000},
      // Huge components must not overflow the ratio (p * 8192 would be infinite here).
      {big, 3 * big, VeskMath::Atan2(1, 3)}, {3e38f, 1e38f, VeskMath::Atan2(3, 1)},
      // Nothing undefined for infinities and NaN.
      {inf, 1, 0}, {1, inf, 0x4000}, {-inf, -inf, 0x8000}, {nan, 1, 0}, {1, nan, 0}, {nan, nan, 0},
  };
  for (const stAtanRow& r : rows) {
    EXPECT_EQ(VeskMath::Atan2(r.x, r.y), r.angle) << "(" << r.x << ", " << r.y << ")";
  }
  EXPECT_EQ(VeskMath::Atan2(1, 3), 0x4000 - 3355);  // float(1/3) * 8192 = 2730.67 -> table[2730]
}

TEST(VeskMathAngle, Atan2AgreesWithTheTrueAngle) {
  // A sweep of directions and lengths; the table is truncated, so it may lag by a few units, never lead.
  for (int i = 0; i < 3600; ++i) {
    const double theta = i * 2.0 * M_PI / 3600.0 + 0.0001;
    const double length = 0.5 + (i % 17) * 37.0;
    const float x = static_cast<float>(length * std::cos(theta));
    const float y = static_cast<float>(length * std::sin(theta));
    const double exact = std::atan2(static_cast<double>(y), static_cast<double>(x)) * 32768.0 / M_PI;
    const std::int32_t got = VeskMath::Atan2(x, y);
    ASSERT_GE(got, 0);
    ASSERT_LE(got, 0x10000);
    double diff = std::fmod(got - exact + 2 * 65536.0, 65536.0);
    if (diff > 32768.0) diff -= 65536.0;
    ASSERT_LE(std::fabs(diff), 3.0) << "(" << x << ", " << y << ") gave " << got << ", exact " << exact;
  }
}

}  // namespace
