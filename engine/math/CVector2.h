#pragma once
// A 2D vector of floats. Every operation rounds to single precision as it goes, so results are the same on
// every machine.
#include <cstdint>

class CVector2 {
 public:
  float x = 0.0f;
  float y = 0.0f;

  CVector2() = default;
  CVector2(float vx, float vy) : x(vx), y(vy) {}

  // Turns the vector by a 16-bit angle with the table's sine and cosine (0x4000 turns +x into +y).
  void Rotate(std::int32_t angle);

  void Add(const CVector2& a, const CVector2& b);  // this := a + b
  void Sub(const CVector2& a, const CVector2& b);  // this := a - b
  void Scale(float factor);

  float LengthSq() const { return x * x + y * y; }
  float Length() const;
  // Multiplies by the reciprocal of the length; the zero vector becomes NaN (callers keep it out).
  void Normalize();

  CVector2 operator+(const CVector2& other) const { return CVector2(x + other.x, y + other.y); }
  CVector2 operator-(const CVector2& other) const { return CVector2(x - other.x, y - other.y); }
  CVector2 operator*(float factor) const { return CVector2(x * factor, y * factor); }
  // Multiplies by the reciprocal, as the game always has (not the same rounding as a division).
  CVector2 operator/(float factor) const;
};
