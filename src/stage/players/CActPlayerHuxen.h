#pragma once
// Character 302. Specials: casts that hold her in place (in the air too) for 14 frames and then release a
// shot: forward (special) or straight up (up + special). A third cast and release exist but nothing
// enters them.
#include <cstdint>

#include "src/stage/players/CActPlayerCharacter.h"

class CActPlayerHuxen : public CActPlayerCharacter {
 public:
  static constexpr float kCastFrames = 14.0f;
  static constexpr float kReleaseFrames = 29.0f;

  CActPlayerHuxen() : CActPlayerCharacter(HuxenTuning()) {}

  virtual bool StartRelease();
  virtual bool TryUpCast();
  virtual bool StartUpRelease();
  virtual bool TryThirdCast() { return false; }
  virtual bool StartThirdRelease();

 protected:
  bool TrySpecial() override;
  void UpdateSpecialA() override { UpdateCast(true, &CActPlayerHuxen::StartRelease); }
  void UpdateSpecialB() override;
  void UpdateSpecialC() override { UpdateCast(true, &CActPlayerHuxen::StartUpRelease); }
  void UpdateSpecialD() override;
  void UpdateSpecialE() override { UpdateCast(false, &CActPlayerHuxen::StartThirdRelease); }
  void UpdateSpecialF() override;

 private:
  void UpdateCast(bool circle, bool (CActPlayerHuxen::*release)());
  // After the release's first frame: the hold, the end after 29 frames, the jump or air moves that cut it.
  void FinishRelease(int32_t groundFirst);
};
