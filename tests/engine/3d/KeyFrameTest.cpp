/*
 * Exercises the static table of key frame curves: handing out and freeing records, writing keys,
 * evaluating them in each mode and searching for a segment. Curves are integer handles; Create
 * returns one or -1, SetKey fills it and GetValue reads it at a time, returning the caller's
 * fallback for a bad handle or mode. The fixture builds a table of 64 records around its tests,
 * which mostly leave their curves to Finalize. The last test runs without the fixture because it
 * needs the default table size.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/3d/VeskKeyFrame.h"

namespace {

class KeyFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    VeskKeyFrame::SetConfiguredCount(64);
    ASSERT_TRUE(VeskKeyFrame::Initialize());
  }
  void TearDown() override {
    VeskKeyFrame::Finalize();
    // The count is static state, so it goes back to 0, the setting for the default size, before
    // other tests run.
    VeskKeyFrame::SetConfiguredCount(0);
  }
  // Keys without tangents.
  static int Curve(std::initializer_list<std::pair<float, float>> keys) {
    const int c = VeskKeyFrame::Create(int32_t(keys.size()));
    int i = 0;
    for (const auto& k : keys) VeskKeyFrame::SetKey(c, i++, k.first, k.second, false, false, 0, 0);
    return c;
  }
};

TEST_F(KeyFrame, EachModeOnTwoKeys) {
  const int c = Curve({{1.0f, 10.0f}, {2.0f, 20.0f}});
  // Zero and negative times give the first key's value, but a positive time before the first key
  // is extrapolated: at 0.5, u = (0.5 - 1) / (2 - 1) = -0.5 and 10 - 0.5 x 10 = 5. From the last
  // key on the value stays 20.
  const struct {
    int mode;
    float t, want;
  } cases[] = {
      {KeyFrameLinear, 1.5f, 15},      {KeyFrameHold, 1.5f, 10},
      {KeyFrameLinear, 0.0f, 10},      {KeyFrameLinear, -3.0f, 10},
      {KeyFrameHold, 2.0f, 20},        {KeyFrameLinear, 7.0f, 20},
      {KeyFrameLinear, 0.5f, 5},                       // before the first key: the first segment runs backwards
      {KeyFramePolynomial, 1.5f, 0},                   // nothing writes the coefficients
      {KeyFrameHermite, 1.5f, 15},                     // both neighbours of a two-key ring are one key: linear, not NaN
      {KeyFrameHermite, 1.25f, 12.5f}, {7, 1.5f, -1},  // an unknown mode gives the fallback
  };
  for (const auto& k : cases) {
    // The fallback -1 differs from each in-range result, so the polynomial's 0 cannot be mistaken
    // for a refused call.
    EXPECT_FLOAT_EQ(VeskKeyFrame::GetValue(c, k.t, k.mode, -1.0f), k.want) << "mode " << k.mode << " at " << k.t;
  }
  EXPECT_EQ(VeskKeyFrame::GetValue(-1, 1.5f, KeyFrameLinear, 3.0f), 3.0f);
}

TEST_F(KeyFrame, HermiteWithRingAndGivenTangents) {
  const int c = Curve({{1.0f, 0.0f}, {2.0f, 10.0f}, {3.0f, 0.0f}});
  // Out-tangent at key 0 from the ring's previous key (key 2): 1 / (2 - 3) x (10 + 0) = -10; in-tangent at
  // key 1: 1 / (3 - 1) x (10 - 10) = 0. At u = 0.5: 5 - 10 / 8.
  EXPECT_FLOAT_EQ(VeskKeyFrame::GetValue(c, 1.5f, KeyFrameHermite, 0), 3.75f);
  // Given tangents replace the derived ones: out 4 at key 0 and in 2 at key 1 make 5 + 4 / 8 - 2 /
  // 8 = 5.25 at u = 0.5.
  VeskKeyFrame::SetKey(c, 0, 1.0f, 0.0f, false, true, 0, 4.0f);
  VeskKeyFrame::SetKey(c, 1, 2.0f, 10.0f, true, false, 2.0f, 0);
  EXPECT_FLOAT_EQ(VeskKeyFrame::GetValue(c, 1.5f, KeyFrameHermite, 0), 5.25f);
  float h00, h01, h10, h11;
  VeskKeyFrame::HermiteBasis(0.25f, &h00, &h01, &h10, &h11);
  EXPECT_FLOAT_EQ(h01, 0.15625f);
  EXPECT_FLOAT_EQ(h00, 0.84375f);
  EXPECT_FLOAT_EQ(h10, 0.140625f);
  EXPECT_FLOAT_EQ(h11, -0.046875f);
}

TEST_F(KeyFrame, EqualNeighboursGiveTheirValueWhateverTheTangents) {
  const int c = Curve({{1.0f, 7.0f}, {2.0f, 7.0f}, {3.0f, 9.0f}});
  // If Hermite were evaluated here, the out-tangent alone would add 100 / 8 = 12.5 at u = 0.5.
  // Getting 7 shows that equal end values win over tangents.
  VeskKeyFrame::SetKey(c, 0, 1.0f, 7.0f, true, true, 100.0f, 100.0f);
  for (int mode : {KeyFrameHold, KeyFrameLinear, KeyFrameHermite}) {
    EXPECT_FLOAT_EQ(VeskKeyFrame::GetValue(c, 1.5f, mode, 0), 7.0f) << mode;
  }
  // A single key is its own neighbour, so its segment has length 0 and dividing by it must be
  // avoided, even for a time before the key.
  const int one = Curve({{2.0f, 4.0f}});
  for (int mode : {KeyFrameHold, KeyFrameLinear, KeyFrameHermite}) {
    EXPECT_FLOAT_EQ(VeskKeyFrame::GetValue(one, 1.0f, mode, 0), 4.0f) << "one key, mode " << mode;
  }
}

TEST_F(KeyFrame, KeyIndexesWrapAndBadCountsAreRefused) {
  const int c = VeskKeyFrame::Create(3);
  VeskKeyFrame::SetKey(c, 4, 5.0f, 50.0f, false, false, 0, 0);   // N + 1 writes key 1
  VeskKeyFrame::SetKey(c, -1, 9.0f, 90.0f, false, false, 0, 0);  // from the end
  const stKeyFrameCurve* curve = VeskKeyFrame::GetCurve(c);
  ASSERT_NE(curve, nullptr);
  EXPECT_EQ(curve->keys[1].value, 50.0f);
  EXPECT_EQ(curve->keys[2].value, 90.0f);
  EXPECT_EQ(curve->lastTime, 9.0f);
  // Key 0 was not passed to SetKey, yet its ring link is in place.
  EXPECT_EQ(curve->keys[0].previous, 2);
  EXPECT_EQ(curve->keys[2].next, 0);
  // Zero keys would index out of range and take a modulo by 0; huge counts come from damaged files.
  EXPECT_EQ(VeskKeyFrame::Create(0), -1);
  EXPECT_EQ(VeskKeyFrame::Create(-5), -1);
  EXPECT_EQ(VeskKeyFrame::Create(VeskKeyFrame::kMaxKeys + 1), -1);
  VeskKeyFrame::SetKey(-1, 0, 1, 1, false, false, 0, 0);
  EXPECT_TRUE(VeskKeyFrame::FreeCurve(c));
  EXPECT_FALSE(VeskKeyFrame::FreeCurve(c));
  VeskKeyFrame::SetKey(c, 0, 1, 1, false, false, 0, 0);  // a free record: nothing
  EXPECT_EQ(VeskKeyFrame::GetValue(c, 1.0f, KeyFrameLinear, 8.0f), 8.0f);
  VeskKeyFrame::Release(-1);
}

TEST_F(KeyFrame, FindKeyWalksTheSegments) {
  const int c = Curve({{1, 0}, {2, 0}, {4, 0}, {8, 0}, {16, 0}});
  const stKeyFrameKey* keys = VeskKeyFrame::GetCurve(c)->keys.data();
  // A time equal to a key's may fall in the segment that ends there: 4 gives key 1, as does 2,
  // where that segment starts. Callers cannot assume that the key found has the time they asked
  // for.
  const struct {
    float t;
    int key;
  } cases[] = {{0.5f, 0}, {1, 0}, {1.5f, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}, {9, 3}, {16, 4}, {20, 4}};
  for (const auto& k : cases) EXPECT_EQ(VeskKeyFrame::FindKey(keys, k.t, 5) - keys, k.key) << k.t;
  EXPECT_EQ(VeskKeyFrame::FindKey(keys, 1, 0), nullptr);
}

TEST(KeyFrameTable, TheFullDefaultTableRefusesOneMore) {
  VeskKeyFrame::SetConfiguredCount(0);
  ASSERT_TRUE(VeskKeyFrame::Initialize());
  // Records not handed out yet are free; a freed one is handed out again before a new one.
  EXPECT_EQ(VeskKeyFrame::GetCurve(5), nullptr);
  EXPECT_FALSE(VeskKeyFrame::FreeCurve(5));
  for (int expected : {0, 1, 2}) EXPECT_EQ(VeskKeyFrame::AllocCurve(), expected);
  EXPECT_TRUE(VeskKeyFrame::FreeCurve(1));
  EXPECT_EQ(VeskKeyFrame::AllocCurve(), 1);
  EXPECT_EQ(VeskKeyFrame::Create(2), 3);
  // The four records in use must go back first, or the loop below would run out four short of the
  // full count.
  for (int c : {0, 1, 2, 3}) EXPECT_TRUE(VeskKeyFrame::FreeCurve(c));
  for (uint32_t i = 0; i < VeskKeyFrame::kDefaultCurveCount; ++i) ASSERT_NE(VeskKeyFrame::AllocCurve(), -1);
  EXPECT_EQ(VeskKeyFrame::Create(1), -1);
  VeskKeyFrame::Finalize();
  EXPECT_EQ(VeskKeyFrame::AllocCurve(), -1) << "no table";
}

}  // namespace
