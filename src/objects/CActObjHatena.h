#pragma once
// The item box (object id 267): a solid block that gives out its contents once, when a player bumps it from
// below (events 22 and 23, by the side of the box's centre the player is on) or a sliding shell strikes its
// side (19 and 20); then it shows as used for good. By its mode value it holds a coin (0), a big coin (1),
// full power (3), an extra life (4), one power-up per living player (2), or ten coins of which the last is a
// big one (5 and above). The items jump out of it away from where it was struck.
#include <cstdint>

#include "src/stage/CActObject.h"

class CCollision;

class CActObjHatena : public CActObject {
 public:
  enum eAnimation : int32_t { kFull = 0, kUsed = 1 };
  enum eContents : int32_t { kPowerUps = 2, kTenCoins = 5 };
  static constexpr int32_t kItemId = 247;
  static constexpr int32_t kOpenSound = 4;
  static constexpr int32_t kItemEffect = 14;
  static constexpr int32_t kRowLength = 10;
  // Sideways speeds and upward speeds of the items, by the side the box was struck from.
  static const float kSideSpeeds[kRowLength];
  static const int32_t kSideJumps[kRowLength];
  static const float kBumpSpeeds[kRowLength];
  static const int32_t kBumpJumps[kRowLength];

  CActObjHatena() = default;

  void Setup(void* param) override;
  void Update() override;
  // Codes 19, 20, 22 and 23 open a full box; anything else, or a used box, does nothing.
  void OnEvent(int32_t code) override;
  void ResetPosition() override {}

  // Solid for every body; a player's head coming up from below opens the box, once a frame: (tested, own).
  static void HatenaHit(CCollision* tested, CCollision* own);

 private:
  void Release(int32_t code);
  void ReleaseItem(int32_t kind, float baseX, float baseY, float sideways, int32_t jump);
};
