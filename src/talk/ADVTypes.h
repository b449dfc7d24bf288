#pragma once
// The point and rectangle of the talk system (float pixels of the 1024 x 576 screen), as scripts see them.

struct CADVPoint {
  float Px = 0, Py = 0;

  CADVPoint() = default;
  CADVPoint(float x, float y) : Px(x), Py(y) {}
  void set(float x, float y) {
    Px = x;
    Py = y;
  }
};

struct CADVRect {
  CADVPoint p;
  float Sx = 0, Sy = 0;

  CADVRect() = default;
  CADVRect(float x, float y, float w, float h) : p(x, y), Sx(w), Sy(h) {}
  void set(float x, float y, float w, float h, float scale) {
    p.set(x, y);
    Sx = w * scale;
    Sy = h * scale;
  }
};
