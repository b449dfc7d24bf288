#pragma once
// A hidden block (object id 185): invisible, and every body passes through it until a player bumps it from
// below; then it shows, stops that player's head and stays a solid block for good. Players' shots and the
// arm pass it in both forms.
#include <cstdint>

#include "src/stage/CActObject.h"

class CCollision;

class CActObjKakusiBlock : public CActObject {
 public:
  enum eAnimation : int32_t { kHidden = 0, kShown = 1 };
  static constexpr int32_t kRevealEffect = 14;
  static constexpr int32_t kRevealSound = 4;

  CActObjKakusiBlock() = default;

  void Setup(void* param) override;
  void Update() override;
  // Nothing while hidden.
  void Draw() override;
  // Events 22 and 23 (a bump from below, from either side of the centre) reveal a hidden block.
  void OnEvent(int32_t code) override;
  void ResetPosition() override {}

  // While hidden: a player's head coming up from below reveals the block, once a frame: (tested, own).
  static void HiddenHit(CCollision* tested, CCollision* own);
};
