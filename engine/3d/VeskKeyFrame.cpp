/*
 * Stores animation curves as rings of keys and evaluates them at a given time. Create takes a
 * record through AllocCurve and links its keys, SetKey fills them, and GetValue finds the segment
 * around the time and blends its two ends according to the mode. Keys have to be in ascending time
 * order, since the search halves the range and the end checks rely on the last key. The table
 * grows on demand up to a capacity fixed by Initialize, and no lock guards it.
 */
#include "engine/3d/VeskKeyFrame.h"

#include <algorithm>
#include <cstddef>

namespace VeskKeyFrame {
namespace {

// Records past the end are free; the table grows to g_capacity as curves are made, so a large table that
// holds a few curves costs only those (65,536 zeroed records were 6 MiB resident for every run).
std::vector<stKeyFrameCurve> g_curves;
size_t g_capacity = 0;
uint32_t g_configured = 0;
size_t g_firstMaybeFree = 0;  // every record below it is in use: a full table stays linear to fill
bool g_started = false;

// The pointer lasts only until the table grows, because growth may move the records; the index
// stays valid.
stKeyFrameCurve* Used(int curve) {
  if (curve < 0 || curve >= int(g_curves.size()) || !g_curves[size_t(curve)].used) return nullptr;
  return &g_curves[size_t(curve)];
}

// With both neighbours at one time (a ring of one or two keys) the formula divides by zero; the
// segment's own change is the tangent then, so Hermite meets linear.
float Tangent(float scale, float numerator, float denominator, float fallback) {
  // Hermite runs over u from 0 to 1, so the slope is multiplied by the segment's duration, passed
  // as `scale`.
  if (denominator == 0.0f) return fallback;
  return scale / denominator * numerator;
}

}  // namespace

void SetConfiguredCount(uint32_t count) { g_configured = count; }

bool Initialize() {
  g_curves.clear();
  g_capacity = g_configured ? g_configured : kDefaultCurveCount;
  g_firstMaybeFree = 0;
  g_started = true;
  return true;
}

void Finalize() {
  for (int i = 0; i < int(g_curves.size()); ++i) FreeCurve(i);
  g_curves.clear();
  g_curves.shrink_to_fit();
  // With a capacity of 0 and an empty table, AllocCurve returns -1 until the next Initialize.
  g_capacity = 0;
  g_started = false;
}

bool IsStarted() { return g_started; }

// Reuses a free record before growing. The record has no keys yet, and with its count of 0 SetKey
// ignores it and GetValue returns the fallback.
int AllocCurve() {
  for (size_t i = g_firstMaybeFree; i < g_curves.size(); ++i) {
    if (!g_curves[i].used) {
      g_curves[i].used = true;
      g_firstMaybeFree = i + 1;
      return int(i);
    }
  }
  g_firstMaybeFree = g_curves.size();
  if (g_curves.size() >= g_capacity) return -1;
  g_curves.emplace_back().used = true;
  g_firstMaybeFree = g_curves.size();
  return int(g_curves.size() - 1);
}

int Create(int32_t keyCount) {
  if (keyCount < 1 || keyCount > kMaxKeys) return -1;
  const int index = AllocCurve();
  if (index < 0) return -1;
  // Taken only after AllocCurve, which may have moved the table.
  stKeyFrameCurve& c = g_curves[size_t(index)];
  c.count = keyCount;
  c.keys.assign(size_t(keyCount), stKeyFrameKey{});
  for (int32_t i = 0; i < keyCount; ++i) {
    // With 3 keys, key 0 has previous 2 and key 2 has next 0; a single key links to itself.
    c.keys[size_t(i)].next = (i + 1) % keyCount;
    c.keys[size_t(i)].previous = (i + keyCount - 1) % keyCount;
  }
  c.coefficients1.assign(size_t(keyCount), 0.0f);
  c.coefficients2.assign(size_t(keyCount), 0.0f);
  return index;
}

bool FreeCurve(int curve) {
  stKeyFrameCurve* c = Used(curve);
  if (!c) return false;
  *c = stKeyFrameCurve();
  // Lowering the mark keeps its promise that nothing below it is free; otherwise AllocCurve would
  // pass over this record.
  g_firstMaybeFree = std::min(g_firstMaybeFree, size_t(curve));
  return true;
}

void Release(int curve) {
  if (curve != -1) FreeCurve(curve);
}

void SetKey(int curve, int32_t index, float time, float value, bool inGiven, bool outGiven, float inTangent,
            float outTangent) {
  stKeyFrameCurve* c = Used(curve);
  if (!c || c->count <= 0) return;
  // The remainder of a negative index is negative in C++, so the count is added and the remainder
  // taken again: with 4 keys, -1 becomes 3 and 5 becomes 1.
  const int32_t i = ((index % c->count) + c->count) % c->count;
  stKeyFrameKey& k = c->keys[size_t(i)];
  k.time = time;
  k.value = value;
  k.inGiven = inGiven;
  k.outGiven = outGiven;
  k.inTangent = inTangent;
  k.outTangent = outTangent;
  c->firstTime = c->keys.front().time;
  c->lastTime = c->keys.back().time;
}

const stKeyFrameKey* FindKey(const stKeyFrameKey* keys, float t, int32_t count) {
  if (!keys || count <= 0) return nullptr;
  if (keys[0].time >= t) return &keys[0];
  if (t >= keys[count - 1].time) return &keys[count - 1];
  // Searches segments, one fewer than keys, so middle + 1 is always a key. For times 0, 1, 3, 6
  // and t = 2 the first probe is key 1, whose segment 1 to 3 fits. A time shared by two segments
  // goes to whichever is probed first.
  int32_t low = 0, high = count - 2;
  while (low <= high) {
    const int32_t middle = low + (high - low) / 2;
    if (t < keys[middle].time) {
      high = middle - 1;
    } else if (t > keys[middle + 1].time) {
      low = middle + 1;
    } else {
      return &keys[middle];
    }
  }
  return nullptr;
}

void HermiteBasis(float u, float* h00, float* h01, float* h10, float* h11) {
  // The value weights sum to 1. At u = 0.5 the four are h00 = 0.5, h01 = 0.5, h10 = 0.125 and h11
  // = -0.125.
  const float u2 = u * u, u3 = u2 * u;
  *h01 = 3.0f * u2 - 2.0f * u3;
  *h00 = 1.0f - *h01;
  *h10 = u3 - 2.0f * u2 + u;
  *h11 = u3 - u2;
}

float OutTangent(const stKeyFrameKey* keys, const stKeyFrameKey& k, const stKeyFrameKey& e) {
  const stKeyFrameKey& p = keys[k.previous];
  // For times 0, 1, 3 with values 0, 2, 6, the tangent at the middle key is 2 / 3 * 6 = 4, exactly
  // the segment's change, as a straight line should give. At key 0 the previous key is the last of
  // the ring.
  return Tangent(e.time - k.time, (e.value - k.value) + (k.value - p.value), e.time - p.time, e.value - k.value);
}

float InTangent(const stKeyFrameKey* keys, const stKeyFrameKey& k, const stKeyFrameKey& e) {
  const stKeyFrameKey& n = keys[e.next];
  return Tangent(e.time - k.time, (e.value - k.value) + (n.value - e.value), n.time - k.time, e.value - k.value);
}

float GetValue(int curve, float t, int mode, float fallback) {
  const stKeyFrameCurve* c = Used(curve);
  if (!c || c->count <= 0) return fallback;
  const stKeyFrameKey* keys = c->keys.data();
  const int32_t n = c->count;
  // These end checks come before the mode is looked at, so outside the range even an unknown mode
  // gives an end value.
  if (t <= 0.0f) return keys[0].value;
  if (t >= c->lastTime) return keys[n - 1].value;
  const stKeyFrameKey* k = FindKey(keys, t, n);
  if (!k) return fallback;
  const stKeyFrameKey& e = keys[k->next];
  // Equal values set u to 0, which avoids dividing by zero when a single key is its own neighbour.
  // Hold, linear and Hermite then all return that value, whatever the tangents.
  const float u = e.value == k->value ? 0.0f : (t - k->time) / (e.time - k->time);
  switch (mode) {
    case KeyFrameHold:
      return k->value;
    case KeyFrameLinear:
      return k->value + (e.value - k->value) * u;
    case KeyFramePolynomial: {
      // Nested evaluation from the last coefficient down: for 3 keys it is c0 + (t - t0) * (c1 +
      // (t - t1) * c2). It spans all keys, so the segment found above plays no part.
      float h = c->coefficients1[size_t(n - 1)];
      for (int32_t i = n - 2; i >= 0; --i) h = (t - keys[i].time) * h + c->coefficients1[size_t(i)];
      return h;
    }
    case KeyFrameHermite: {
      // A given tangent is used as it is, without scaling by the segment's duration, so it has to
      // be expressed per unit of u.
      const float tk = k->outGiven ? k->outTangent : OutTangent(keys, *k, e);
      const float te = e.inGiven ? e.inTangent : InTangent(keys, *k, e);
      float h00, h01, h10, h11;
      HermiteBasis(u, &h00, &h01, &h10, &h11);
      return h00 * k->value + h01 * e.value + h10 * tk + h11 * te;
    }
    default:
      return fallback;
  }
}

const stKeyFrameCurve* GetCurve(int curve) { return Used(curve); }

}  // namespace VeskKeyFrame
