#pragma once
// The store of scalar animation curves: a table of curve records, each a ring of keys (time, value,
// optional tangents) evaluated in one of four modes. A curve's handle is its index; -1 means none.
#include <cstdint>
#include <vector>

struct stKeyFrameKey {
  float time, value;
  bool inGiven, outGiven;
  float inTangent, outTangent;
  int32_t previous, next;  // ring links: key i's next is (i + 1) mod N, its previous (i - 1) mod N
};

struct stKeyFrameCurve {
  bool used = false;
  std::vector<float> coefficients1, coefficients2;  // one per key; nothing writes them (zeros)
  std::vector<stKeyFrameKey> keys;
  int32_t count = 0;
  float firstTime = 0.0f, lastTime = 0.0f;
};

enum eKeyFrameMode { KeyFrameHold = 0, KeyFrameLinear = 1, KeyFramePolynomial = 2, KeyFrameHermite = 3 };

namespace VeskKeyFrame {

constexpr uint32_t kDefaultCurveCount = 65536;
// The most keys one curve takes: a count read from a file cannot ask for more.
constexpr int32_t kMaxKeys = 1 << 20;

// The table size the next Initialize makes (0: the default).
void SetConfiguredCount(uint32_t count);
bool Initialize();
void Finalize();
bool IsStarted();
// The first free record, now in use; -1 when none is free or there is no table.
int AllocCurve();
// A curve of `keyCount` zeroed keys in a ring; -1 when the count is not 1 to kMaxKeys or no record is free.
int Create(int32_t keyCount);
// False for -1 or a free record; otherwise frees its arrays and zeroes it.
bool FreeCurve(int curve);
void Release(int curve);
// Key (index mod N) gets the values (a negative index counts from the end); the first and last times follow
// keys 0 and N - 1. Nothing for -1 or a free record.
void SetKey(int curve, int32_t index, float time, float value, bool inGiven, bool outGiven, float inTangent,
            float outTangent);
// The key whose segment holds t (see the source); none when the keys are out of order.
const stKeyFrameKey* FindKey(const stKeyFrameKey* keys, float t, int32_t count);
// The curve at time t in `mode`; `fallback` for -1, a free record, out-of-order keys or an unknown mode.
float GetValue(int curve, float t, int mode, float fallback);
// h00, h01, h10, h11 at u.
void HermiteBasis(float u, float* h00, float* h01, float* h10, float* h11);
// The tangent at k (towards e) and at e (from k) when the keys give none.
float OutTangent(const stKeyFrameKey* keys, const stKeyFrameKey& k, const stKeyFrameKey& e);
float InTangent(const stKeyFrameKey* keys, const stKeyFrameKey& k, const stKeyFrameKey& e);
const stKeyFrameCurve* GetCurve(int curve);

}  // namespace VeskKeyFrame
