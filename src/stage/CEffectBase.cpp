#include "src/stage/CEffectBase.h"

#include <algorithm>
#include <cstdio>

#include "engine/math/VeskMath.h"
#include "src/shell/StateHash.h"
#include "src/shell/VisualRandom.h"
#include "src/stage/CActBase.h"
#include "src/stage/CDrawRequestQueue.h"
#include "src/stage/CEffectManager.h"
#include "src/stage/CPlayerReadLink.h"
#include "src/stage/CStageView.h"

namespace {

int32_t Angle(int32_t a) { return a & 0xFFFF; }
int32_t Clamp8(int32_t v) { return std::clamp(v, 0, 255); }
int32_t Floor(float t, int32_t n) { return static_cast<int32_t>(t) / n; }

// How many quads a kind draws: the draw asks the queue for room for all of them at once.
int32_t QuadCount(int32_t kind) {
  switch (kind) {
    case 0: case 1: case 2: case 3: case 4: case 7: case 8: case 9: case 11: case 12: case 13: case 15: case 17:
    case 18: case 20: case 21: case 22: case 23: case 24: case 26: case 28: case 29: case 33: case 34: case 35:
    case 36: case 40: case 41: case 43: case 45: case 47: case 48: case 49: case 50: case 52: case 53: case 55:
    case 56: case 57: case 59: case 60: case 62: case 64: case 68: case 69: case 71: case 72: case 76: case 77:
    case 78: case 79: case 80: case 81: case 82: case 84:
      return 1;
    case 85: case 86:
      return 2;
    default:
      return 0;
  }
}

}  // namespace

CEffectBase::CEffectBase() : ITask(0) {}

void CEffectBase::Reset() {
  x_ = y_ = vx_ = vy_ = w_ = h_ = 0.0f;
  a_ = b_ = 0;
  floatB_ = 0.0f;
  kind_ = 0;
  red_ = green_ = blue_ = alpha_ = 0;
  c_ = 0;
  phase_ = 0;
  phaseCounter_ = 0.0f;
  t_ = 0.0f;
  visible_ = 1;
  ended_ = 0;
  owner_.reset();
  SetActive(false);
  SetSuspended(false);
}

void CEffectBase::Spawn(int32_t kind, int32_t parameter, int32_t c, float x, float y) {
  if (CEffectManager::HasInstance())
    CEffectManager::GetInstance()->CreateEffect(x, y, kind, parameter, c, std::shared_ptr<CActBase>());
}

void CEffectBase::Move(float speed) {
  x_ += VeskMath::Cos(Angle(a_)) * speed;
  y_ += VeskMath::Sin(Angle(a_)) * speed;
}

void CEffectBase::RandomTint(int32_t base, int32_t range) {
  red_ = base + VisualRand() % range;
  green_ = base + VisualRand() % range;
  blue_ = base + VisualRand() % range;
}

void CEffectBase::Update() {
  std::shared_ptr<CActBase> owner = owner_.lock();
  if (owner && owner->IsKilled()) owner.reset();
  if (!owner) owner_.reset();
  t_ += 1.0f;
  const float t = t_;
  const bool first = t == 1.0f;
  const bool even = (static_cast<int32_t>(t) & 1) == 0;
  switch (kind_) {
    case 0:
      alpha_ = static_cast<int32_t>(230 - 13 * t);
      if (phase_ == 0) {
        w_ = h_ = 20 * t;
        EndAt(14);
      }
      break;
    case 2: Move(c_); EndAt(24); break;
    case 3: EndAt(10); break;
    case 4: EndAt(24); break;
    case 7: EndAt(16); break;
    case 8:
      a_ += 50;
      Move(c_);
      alpha_ = static_cast<int32_t>(240 - 8 * t);
      EndAt(26);
      break;
    case 9: a_ += 600; EndAt(26); break;
    case 10: case 14: case 16: case 30:
      if (first) {
        if (kind_ == 10) {
          for (int k = 1; k <= 12; ++k) Spawn(8, 0x1555 * k, 5, x_, y_);
        } else if (kind_ == 14) {
          for (int k = 1; k <= 6; ++k) Spawn(8, 0x2AAA * k, 7, x_, y_);
        } else if (kind_ == 16) {
          for (int k = 0; k < 8; ++k) Spawn(15, 2 * VisualRand(), 12, x_, y_);
        } else {
          for (int k = 0; k < 8; ++k) Spawn(29, 0x2BB8 + 0x2000 * k, 5, x_, y_);
        }
        Spawn(9, 0, 0, x_, y_);
      }
      if (t >= 5) {
        Spawn(9, 0, 0, x_, y_);
        Kill();
      }
      break;
    case 11: Move(c_); EndAt(86); break;
    case 12: case 13: case 17: case 72: Move(c_); EndAt(20); break;
    case 15: Move(c_); b_ += 1900; EndAt(18); break;
    case 18: alpha_ = static_cast<int32_t>(250 - 15 * t); EndAt(10); break;
    case 19:
      Move(6.0f);
      if (even) Spawn(18, a_, static_cast<int32_t>(18 - 2 * t), x_, y_);
      EndAt(6);
      break;
    case 20: Move(c_); b_ += 1200; EndAt(45); break;
    case 21: Move(c_); alpha_ = static_cast<int32_t>(240 - 7 * t); EndAt(20); break;
    case 22: Move(c_); alpha_ = static_cast<int32_t>(200 - 7 * t); EndAt(27); break;
    case 23: Move(c_); alpha_ = static_cast<int32_t>(200 - 22 * t); EndAt(5); break;
    case 24: Move(c_); b_ += 1100; alpha_ -= 11; EndAt(30); break;
    case 26: case 56:
      Move(c_);
      if (first) {
        a_ = 2 * VisualRand();
        red_ = green_ = kind_ == 26 ? 220 : 250;
        blue_ = 255;
      }
      EndAt(kind_ == 26 ? 15 : 17);
      break;
    case 28:
      if (first) {
        RandomTint(60, 190);
        vx_ = (VisualRand() % 9) * 0.1f - 0.45f;
        vy_ = (VisualRand() % 18) * 0.1f - 1.0f;
        c_ = 18 + VisualRand() % 30;
      }
      if (vy_ > -2.0f) vy_ -= 0.01f;
      x_ += vx_;
      y_ += vy_;
      EndAt(234);
      break;
    case 29: b_ += 1100; Move(c_); EndAt(40); break;
    case 33:
      if (vy_ > -1.0f) vy_ -= 0.05f;
      x_ += VeskMath::Cos(Angle(a_)) * c_;
      y_ += VeskMath::Sin(Angle(a_)) * c_ + vy_;
      EndAt(39);
      break;
    case 34: alpha_ = static_cast<int32_t>(230 - 21 * t); EndAt(10); break;
    case 35: alpha_ = static_cast<int32_t>(230 - 10 * t); EndAt(16); break;
    case 36:
      b_ += 1300;
      Move(static_cast<float>(c_ / 2));
      if (first) RandomTint(60, 170);
      alpha_ = static_cast<int32_t>(230 - 8 * t);
      EndAt(24);
      break;
    case 40:
      b_ += 800;
      Move(c_);
      if (first) RandomTint(60, 170);
      alpha_ = static_cast<int32_t>(240 - 8 * t);
      EndAt(24);
      break;
    case 41:
      Move(c_);
      if (first) RandomTint(60, 180);
      EndAt(36);
      break;
    case 43: case 45: case 47: case 48: case 49:
      Move(c_);
      if (kind_ == 45) b_ += 5000;
      if (kind_ == 47) b_ += 2000;
      if (kind_ == 48) b_ -= 1000;
      if (first) red_ = green_ = blue_ = 255;
      EndAt(kind_ == 43 ? 12 : kind_ == 45 ? 14 : 30);
      break;
    case 46:
      if (t <= 40) {
        alpha_ = 255;
        y_ -= 3.0f;
      }
      w_ = std::min(128 + 10 * t, 256.0f);
      h_ = std::min(53 + 4 * t, 106.0f);
      if (t >= 50) alpha_ -= 22;
      EndAt(60);
      break;
    case 50: EndAt(10); break;
    case 52: y_ -= 1.2f; EndAt(34); break;
    case 53: a_ += 600; EndAt(5); break;
    case 57:
      vx_ += 0.03f;
      x_ += VeskMath::Cos(Angle(a_)) * vx_;
      y_ += VeskMath::Sin(Angle(a_)) * vx_;
      b_ += 300;
      if (first) {
        vx_ = c_ * 0.1f;
        RandomTint(30, 210);
      }
      EndAt(82);
      break;
    case 59:
      vy_ += 0.01f;
      b_ += 300;
      y_ -= vy_;
      x_ += vx_;
      if (first) {
        red_ = green_ = blue_ = 255;
        alpha_ = 5;
        vx_ = (VisualRand() % 20 - 10) * 0.2f;
      }
      EndAt(180);
      break;
    case 60:
      if (first) RandomTint(60, 180);
      b_ += 1100;
      Move(c_);
      EndAt(14);
      break;
    case 62: b_ -= 700; Move(c_); EndAt(22); break;
    case 64: Move(c_); EndAt(30); break;
    case 68: EndAt(40); break;
    case 69: EndAt(10); break;
    case 70:
      y_ += 6.0f;
      if (even && (c_ == 0 || c_ == 1)) {
        const float dx = c_ == 0 ? 6 * t : -6 * t;
        Spawn(69, 0, static_cast<int32_t>(18 - 2 * t), x_ + dx, y_ - 3 * t);
      }
      EndAt(6);
      break;
    case 71: b_ += 300; Move(c_); EndAt(40); break;
    case 75:
      // The game's random source, drawn in the simulation's update: every peer draws the same 15 times.
      if (first) {
        for (int round = 0; round < 3; ++round)
          for (int k = 76; k <= 80; ++k) Spawn(k, VeskMath::RandInt(0, 0x10000), 6, x_, y_);
      }
      EndAt(7);
      break;
    case 76: case 77: case 78: case 79: case 80: Move(c_); alpha_ -= 32; EndAt(7); break;
    case 81:
      Move(c_);
      if (first) alpha_ = 20;
      if (t <= 10)
        alpha_ += 19;
      else
        alpha_ -= 19;
      EndAt(20);
      break;
    case 82:
      if (owner) {
        x_ = owner->GetX();
        y_ = owner->GetY();
        const int32_t state = CPlayerReadLink::ActionState(*owner);
        if (state < 22 || state > 45) Kill();
      } else {
        EndAt(10);
      }
      b_ += 1310;
      break;
    case 84:
      if (owner) {
        x_ = owner->GetX();
        y_ = owner->GetY() + 60.0f;
      }
      if (first) alpha_ = 240;
      if (t >= 40) alpha_ -= 10;
      EndAt(60);
      break;
    case 85: case 86: EndAt(6); break;
    case 87: EndAt(60); break;
    default:
      break;  // kinds without a step only age; a kind above 87 neither moves nor ends
  }
  if (alpha_ < 0) alpha_ = 0;
}

uint32_t CEffectBase::Colour(int32_t alpha) const { return static_cast<uint32_t>(Clamp8(alpha)) << 24 | 0xFFFFFFu; }

uint32_t CEffectBase::Colour(int32_t alpha, int32_t red, int32_t green, int32_t blue) const {
  return static_cast<uint32_t>(Clamp8(alpha)) << 24 | (static_cast<uint32_t>(red) & 0xFFu) << 16 |
         (static_cast<uint32_t>(green) & 0xFFu) << 8 | (static_cast<uint32_t>(blue) & 0xFFu);
}

void CEffectBase::Plain(float sx, float sy, float srcX, float srcY, float srcW, float srcH, float left, float top,
                        float w, float h, uint32_t colour) const {
  const stRect2D source{srcX, srcY, srcW, srcH};
  const stRect2D destination{sx + left, sy + top, w, h};
  CDrawRequestQueue::GetInstance()->PushSprite(kLayer, kSheet, &source, &destination, kDepth, colour);
}

void CEffectBase::Rotated(float sx, float sy, float srcX, float srcY, float srcW, float srcH, float left, float top,
                          float w, float h, int32_t angle, uint32_t colour, int32_t slot) const {
  const stRect2D source{srcX, srcY, srcW, srcH};
  const stRect2D destination{sx + left, sy + top, w, h};
  CDrawRequestQueue::GetInstance()->PushSpriteEx(kLayer, slot, &source, &destination, kDepth, Angle(angle), 0.0f,
                                                 0.0f, colour);
}

void CEffectBase::Draw() {
  const int32_t quads = QuadCount(kind_);
  if (quads == 0) return;
  CDrawRequestQueue* queue = CDrawRequestQueue::GetInstance();
  if (!queue->HasRoom(kLayer, static_cast<uint32_t>(quads))) {
    if (CEffectManager::HasInstance()) CEffectManager::GetInstance()->NoteDrawDropped();
    return;
  }
  float cx = 0.0f, cy = 0.0f;
  CStageView::GetOrigin(&cx, &cy);
  const float sx = x_ - cx, sy = y_ - cy;
  const float t = t_;
  const int32_t ti = static_cast<int32_t>(t);
  const int32_t rgbAlpha = alpha_;
  auto fade = [&](float base, float perFrame) { return Colour(static_cast<int32_t>(base - perFrame * t)); };
  auto fadeRgb = [&](float base, float perFrame) {
    return Colour(static_cast<int32_t>(base - perFrame * t), red_, green_, blue_);
  };
  switch (kind_) {
    case 0: Plain(sx, sy, 500, 815, 200, 200, -w_ / 2, -h_ / 2, w_, h_, Colour(rgbAlpha, red_, green_, blue_)); break;
    case 1: Plain(sx, sy, 864, 128, 160, 160, -7 * t, -7 * t, 14 * t, 14 * t, Colour(100)); break;
    case 2: Plain(sx, sy, 134, 43, 24, 24, -12, -12, 24, 24, Colour(220)); break;
    case 3: Plain(sx, sy, 0, 110, 128, 128, -5 - 3 * t, -5 - 3 * t, 10 + 6 * t, 10 + 6 * t, Colour(180)); break;
    case 4: Plain(sx, sy, 257 + 32 * t, 288, 128, 128, -64, -64, 128, 128, Colour(255)); break;
    case 7: Plain(sx, sy, 12.5f * t, 512, 50, 50, -25, -25, 50, 50, Colour(255)); break;
    case 8: Rotated(sx, sy, 110, 0, 43, 43, -21, -21, 43, 43, a_, Colour(alpha_)); break;
    case 9: Rotated(sx, sy, 0, 110, 128, 128, -5 - 4 * t, -5 - 4 * t, 10 + 8 * t, 10 + 8 * t, a_, fade(255, 8)); break;
    case 11: Rotated(sx, sy, 196, 0, 188, 20, -94, -10, 188, 20, a_, fade(210, 2)); break;
    case 12: Rotated(sx, sy, 110, 43, 24, 24, -12 - t, -12 - t, 24 + 2 * t, 24 + 2 * t, a_, fade(220, 7)); break;
    case 13: Rotated(sx, sy, 944, 228, 30, 30, -4 - t, -4 - t, 8 + 2 * t, 8 + 2 * t, a_, fade(230, 5)); break;
    case 15: Rotated(sx, sy, 158, 43, 24, 24, -3 - t, -3 - t, 6 + t, 6 + t, b_, fade(220, 10)); break;
    case 17: Rotated(sx, sy, 591, 401, 40, 40, -4 - t, -4 - t, 2 + 2 * t, 2 + 2 * t, a_, fade(230, 5)); break;
    case 18:
      Rotated(sx, sy, 128, 130, 132, 132, -6 - (c_ / 2) * t, -6 - t, 12 + c_ * t, 12 + t, a_ + 0x4000,
              Colour(alpha_));
      break;
    case 20: {
      const float grow = static_cast<float>(Floor(t, 2));
      Rotated(sx, sy, 196 + 36 * Floor(t, 9), 20, 36, 36, -18 - grow, -18 - grow, 36 + t, 36 + t, b_, fade(230, 5));
      break;
    }
    case 21: Rotated(sx, sy, 293, 262, 90, 75, -45, -37, 90, 75, a_, Colour(alpha_)); break;
    case 22: Rotated(sx, sy, 409, 250, 65, 12, -32, -10, 65, 12, a_, Colour(alpha_)); break;
    case 23:
      Rotated(sx, sy, 954, 258, 60, 149, -20 - t / 2, -50 - 1.5f * t, 40 + t, 100 + 3 * t, b_, Colour(alpha_));
      break;
    case 24: Rotated(sx, sy, 632, 405, 48, 48, -24, -24, 48, 48, b_, Colour(alpha_)); break;
    case 26:
      Rotated(sx, sy, 260, 56, 130, 130, -10 - 9 * t, -10 - 9 * t, 20 + 18 * t, 20 + 18 * t, a_, fadeRgb(240, 14));
      break;
    case 28: {
      const int32_t a = ti <= 60 ? 10 + 3 * ti : 250 - ti;
      Rotated(sx, sy, 224, 98, 32, 32, -10, -10, c_, c_, 0, Colour(a, red_, green_, blue_));
      break;
    }
    case 29:
      Rotated(sx, sy, 110, 0, 43, 43, -21, -21, 30, 30, b_, Colour(static_cast<int32_t>(250 - 6 * t), 215, 215, 255));
      break;
    case 33: Rotated(sx, sy, 24 * Floor(t, 10), 727, 24, 39, -12, -20, 24, 39, 0, fade(250, 5)); break;
    case 34: Rotated(sx, sy, 932, 408, 91, 210, -3 - 3 * t, -3 - 7 * t, 3 + 6 * t, 6 + 14 * t, a_, Colour(alpha_)); break;
    case 35:
      Rotated(sx, sy, 128, 130, 132, 132, -3 - 5 * t, -3 - 5 * t, 6 + 10 * t, 6 + 10 * t, 0, Colour(alpha_));
      break;
    case 36: Rotated(sx, sy, 16 * Floor(t, 2), 238, 16, 15, -8, -7, 16, 15, b_, Colour(alpha_)); break;
    case 40: Rotated(sx, sy, 0, 471, 33, 33, -16, -16, 33, 33, b_, Colour(alpha_)); break;
    case 41: Rotated(sx, sy, 79, 405, 121, 28, -60, -14, 60 + 4 * t, 14, a_, fade(150, 4)); break;
    case 43:
      Rotated(sx, sy, 597, 61, 130, 130, -10 - 7 * t, -10 - 7 * t, 20 + 14 * t, 20 + 14 * t, a_, fadeRgb(240, 14));
      break;
    case 45: Rotated(sx, sy, 80, 238, 22, 22, -t, -t, 2 + 2 * t, 2 + 2 * t, b_, fadeRgb(240, 8)); break;
    case 47:
      Rotated(sx, sy, 728, 60, 62, 62, -15 - t, -15 - t, 30 + 2 * t, 30 + 2 * t, b_, fadeRgb(250, 8));
      break;
    case 48:
      Rotated(sx, sy, 789, 60, 72, 72, -20 - 2 * t, -20 - 2 * t, 40 + 4 * t, 40 + 4 * t, b_, fadeRgb(250, 8));
      break;
    case 49:
      Rotated(sx, sy, 80, 433, 121, 13, -5 - 5 * t, -1 - 0.1f * t, 20 + 10 * t, 2 + 0.2f * t, a_, fadeRgb(250, 8));
      break;
    case 50:
      Rotated(sx, sy, 0, 279, 40, 40, -30 - 2 * t, -30 - 2 * t, 60 - 4 * t, 60 - 4 * t, a_, fadeRgb(250, 8));
      break;
    case 52: {
      const float edge = static_cast<float>(-(c_ / 2)) + t / 2;
      Rotated(sx, sy, 224, 98, 32, 32, edge, edge, c_ - t, c_ - t, 0, fadeRgb(255, 5));
      break;
    }
    case 53:
      Rotated(sx, sy, 0, 110, 128, 128, -5 - 15 * t, -5 - 15 * t, 10 + 30 * t, 10 + 30 * t, a_, fade(255, 8));
      break;
    case 55:
      Rotated(sx, sy, 100, 260, 20, 20, -4 - t, -2 - t, 8 + 2 * t, 4 + 2 * t, a_, Colour(alpha_, red_, green_, blue_));
      break;
    case 56:
      Rotated(sx, sy, 260, 56, 130, 130, -10 - 7 * t, -10 - 7 * t, 20 + 15 * t, 20 + 15 * t, a_, fadeRgb(240, 14));
      break;
    case 57: Rotated(sx, sy, 0, 471, 33, 33, -16, -16, 33, 33, b_, fadeRgb(220, 2)); break;
    case 59: Rotated(sx, sy, 96 + 80 * Floor(t, 18), 735, 80, 80, -20, -20, 40, 40, b_, Colour(alpha_)); break;
    case 60: Rotated(sx, sy, 110, 0, 43, 43, -11, -11, 22, 22, b_, fadeRgb(245, 8)); break;
    case 62: Rotated(sx, sy, 550, 317, 50, 50, -25 - t, -25 - t, 50 + 2 * t, 50 + 2 * t, b_, fade(245, 8)); break;
    case 64: Rotated(sx, sy, 516, 175, 36, 16, -36, -16, 72, 32, a_, Colour(alpha_)); break;
    case 68:
      Rotated(sx, sy, 500, 815, 202, 202, -60 - 4 * t, -60 - 4 * t, 120 + 8 * t, 120 + 8 * t, b_,
              Colour(alpha_, 255, 255, 205));
      break;
    case 69:
      Rotated(sx, sy, 128, 130, 132, 132, -6 - (c_ / 2) * t, -6 - t, 12 + c_ * t, 12 + t, 0x4000, Colour(alpha_));
      break;
    case 71:
      Rotated(sx, sy, 550, 317, 50, 50, -25, -25, 50, 50, b_, Colour(static_cast<int32_t>(250 - 6 * t), 215, 215, 255));
      break;
    case 72:
      Rotated(sx, sy, 110, 43, 24, 24, -12 - t, -12 - t, 24 + 2 * t, 24 + 2 * t, a_,
              Colour(static_cast<int32_t>(220 - 7 * t), 255, 255, 185));
      break;
    case 76: case 77: case 78: case 79: case 80:
      Rotated(sx, sy, 20.0f * (kind_ - 76), 260, 20, 20, -4 - t, -2 - t, 8 + 2 * t, 4 + 2 * t, a_,
              Colour(alpha_, red_, green_, blue_));
      break;
    case 81: Rotated(sx, sy, 755, 136, 106, 15, -53, -7, 106, 15, a_, Colour(alpha_, red_, green_, blue_)); break;
    case 82: Rotated(sx, sy, 702, 815, 84, 84, -42, -42, 84, 84, b_, Colour(250)); break;
    case 84: Rotated(sx, sy, 702, 815, 84, 84, -42, -42, 84, 20, b_, Colour(alpha_)); break;
    case 85: case 86: {
      const float srcX = kind_ == 85 ? 0.0f : 40.0f;
      const uint32_t colour = Colour(ti < 3 ? 180 : 180 - 40 * (ti - 2));
      if (ti < 3) {
        Rotated(sx, sy, srcX, 279, 40, 40, -18.75f * t, -37.5f * t, 37.5f * t, 75 * t, a_, colour, kAlphaSheet);
        Rotated(sx, sy, srcX, 279, 40, 40, -12.5f * t, -25 * t, 25 * t, 50 * t, a_, colour, kAlphaSheet);
      } else {
        Rotated(sx, sy, srcX, 279, 40, 40, -37.5f, -75, 75, 150, a_, colour, kAlphaSheet);
        Rotated(sx, sy, srcX, 279, 40, 40, -25, -50, 50, 100, a_, colour, kAlphaSheet);
      }
      break;
    }
    default:
      break;
  }
}

void CEffectBase::HashSimulation(CStateHash& hash) const {
  hash.AddValue(kind_);
  hash.AddValue(t_);
  hash.AddValue(ended_);
  const std::shared_ptr<CActBase> owner = owner_.lock();
  hash.AddValue(owner ? static_cast<int64_t>(owner->GetSerial()) : int64_t{-1});
}

void CEffectBase::HashState(CStateHash& hash) const {
  HashSimulation(hash);
  for (float v : {x_, y_, vx_, vy_, w_, h_, floatB_, phaseCounter_}) hash.AddValue(v);
  for (int32_t v : {a_, b_, red_, green_, blue_, alpha_, c_, phase_}) hash.AddValue(v);
  hash.AddValue(visible_);
}

void CEffectBase::DumpState(std::string* out) const {
  const std::shared_ptr<CActBase> owner = owner_.lock();
  char text[96];
  std::snprintf(text, sizeof text, "effect kind %d t %.0f ended %u owner %lld", kind_, static_cast<double>(t_),
                ended_, owner ? static_cast<long long>(owner->GetSerial()) : -1LL);
  *out += text;
}
