/*
 * Turns, combines and scales 2D vectors, taking sines and cosines from the shared tables rather
 * than the C library.
 */
#include "engine/math/CVector2.h"

#include <cmath>

#include "engine/math/VeskMath.h"

void CVector2::Rotate(std::int32_t angle) {
  const float s = VeskMath::Sin(angle);
  const float c = VeskMath::Cos(angle);
  // Both results are formed before x is overwritten, because ny still needs the old x.
  const float nx = c * x - s * y;
  const float ny = s * x + c * y;
  x = nx;
  y = ny;
}

void CVector2::Add(const CVector2& a, const CVector2& b) {
  x = a.x + b.x;
  y = a.y + b.y;
}

void CVector2::Sub(const CVector2& a, const CVector2& b) {
  x = a.x - b.x;
  y = a.y - b.y;
}

void CVector2::Scale(float factor) {
  x *= factor;
  y *= factor;
}

float CVector2::Length() const { return std::sqrt(LengthSq()); }

void CVector2::Normalize() {
  const float inverse = 1.0f / Length();
  x *= inverse;
  y *= inverse;
}

CVector2 CVector2::operator/(float factor) const {
  const float inverse = 1.0f / factor;
  return CVector2(x * inverse, y * inverse);
}
