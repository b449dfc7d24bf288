/*
 * Keeps a block solid and gives out its contents once. Update rebuilds the flags and submits the
 * solid box; the hit callback pushes bodies out and turns a player's bump into an event on the
 * box. OnEvent marks the box used and calls Release, which picks the start point, direction and
 * speed row from the event code and passes each item to ReleaseItem for spawning.
 */
#include "src/objects/CActObjHatena.h"

#include <algorithm>

#include "src/objects/CActObjCoin.h"
#include "src/shell/SoundRequest.h"
#include "src/stage/CActMap.h"
#include "src/stage/CActObjectFactory.h"
#include "src/stage/CActPlayer.h"
#include "src/stage/CCollision.h"
#include "src/stage/CEffectManager.h"
#include "src/stage/CIngameCollManager.h"
#include "src/stage/CPlayerMonitor.h"

const float CActObjHatena::kSideSpeeds[kRowLength] = {0.5f, 1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 3.5f, 4.0f, 4.5f, 5.0f};
const int32_t CActObjHatena::kSideJumps[kRowLength] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
const float CActObjHatena::kBumpSpeeds[kRowLength] = {-1.5f, 2.0f, -2.0f, -0.5f, 1.0f, -1.0f, 1.5f, 2.5f, -2.5f, 0.5f};
const int32_t CActObjHatena::kBumpJumps[kRowLength] = {3, 5, 7, 8, 9, 10, 11, 12, 13, 14};

namespace {

const stAnimEntry kBox[2] = {
    {0, 1, 1360, 40, 1, 20, 20, 40, 40, 40, 40, CActObject::kDepth, 1, 0, {0, 0}},
    {1, 1, 1400, 40, 1, 20, 20, 40, 40, 40, 40, CActObject::kDepth, 1, 0, {0, 0}},
};

// A single item jumps out at 5 and moves sideways at 1.
constexpr float kSingleSpeed = 1.0f;
constexpr int32_t kSingleJump = 5;

}  // namespace

void CActObjHatena::Setup(void*) {
  MakeSprite(kObjectImage, kBox, 2);
  SetStandardTileBox();
}

void CActObjHatena::Update() {
  // Clearing also drops kFlagHandled from the last opening, so the two terrain flags have to be
  // set again on each update.
  ClearFlags();
  SetFlag(kFlagNoTerrain);
  SetFlag(kFlagTerrain);
  AddSolidBox(&HatenaHit);
  // What other actors' own callbacks meet as a flagged solid.
  if (CIngameCollManager* coll = CIngameCollManager::GetInstance()) {
    // Reaches one unit past the box on each side, so a body flush against an edge still overlaps
    // it.
    coll->AddBodyBox(this, nullptr, kCollItemBlock, BoxLeft() - 1.0f, BoxTop() - 1.0f, BoxRight() + 1.0f,
                     BoxBottom() + 1.0f, nullptr);
  }
  AdvanceSprite();
}

void CActObjHatena::OnEvent(int32_t code) {
  const bool opening = code == kEventBoxSideA || code == kEventBoxSideB || code == kEventBoxFromBelow ||
                       code == kEventBoxFromAbove;
  // The animation is the lasting record that the box was opened; kFlagHandled only covers the
  // current frame.
  if (!opening || animation_ != kFull) return;
  SetFlag(kFlagHandled);
  SetAnimation(kUsed);
  Release(code);
}

void CActObjHatena::Release(int32_t code) {
  // A mode outside the coin class's range from big coin to extra life falls back to a plain coin,
  // which covers 0, 5 and above, and negative values.
  const int32_t kind = mode_ >= CActObjCoin::kBigCoin && mode_ <= CActObjCoin::kExtraLife ? mode_ : CActObjCoin::kCoin;
  RequestSound(kOpenSound);
  const float x = position_.x, y = position_.y;
  float baseX = x, baseY = y - 20.0f, sign = 1.0f;
  const float* speeds = kBumpSpeeds;
  const int32_t* jumps = kBumpJumps;
  if (code == kEventBoxSideA || code == kEventBoxSideB) {
    // A side strike starts the items 40 to the struck box's side and, after ReleaseItem's offset,
    // at y - 20; a bump starts them at y - 60, above the box.
    baseX = code == kEventBoxSideA ? x - 40.0f : x + 40.0f;
    baseY = y + 20.0f;
    sign = code == kEventBoxSideA ? -1.0f : 1.0f;
    speeds = kSideSpeeds;
    jumps = kSideJumps;
  } else if (code == kEventBoxFromAbove) {
    sign = -1.0f;
  }

  if (mode_ == kPowerUps) {
    int32_t living = 0;
    const int32_t count = CPlayerMonitor::HasInstance() ? CPlayerMonitor::GetInstance()->GetPlayerCount() : 0;
    for (int32_t i = 0; i < std::min(count, CPlayerMonitor::kMaxPlayers); ++i) living += LivingPlayer(i) ? 1 : 0;
    if (living == 1) {
      ReleaseItem(kind, baseX, baseY, sign * kSingleSpeed, kSingleJump);
    } else {
      // Two or more fan out from the rows' second entries.
      for (int32_t j = 0; j < living && j + 1 < kRowLength; ++j) {
        // With three living players and a positive sign the items get speeds 2, -2 and -0.5 with
        // jumps 5, 7 and 8. With none living the loop releases nothing, yet the box stays used.
        ReleaseItem(kind, baseX, baseY, sign * speeds[j + 1], jumps[j + 1]);
      }
    }
  } else if (mode_ >= kTenCoins) {
    for (int32_t j = 0; j < kRowLength; ++j) {
      const int32_t itemKind = j == kRowLength - 1 ? CActObjCoin::kBigCoin : CActObjCoin::kCoin;
      ReleaseItem(itemKind, baseX, baseY, sign * speeds[j], jumps[j]);
    }
  } else {
    ReleaseItem(kind, baseX, baseY, sign * kSingleSpeed, kSingleJump);
  }
}

void CActObjHatena::ReleaseItem(int32_t kind, float baseX, float baseY, float sideways, int32_t jump) {
  stPlacement p;
  p.id = kItemId;
  p.x = baseX - 20.0f;
  p.y = baseY - 40.0f;
  p.mode = kind;
  p.int1 = jump;
  p.speed = sideways;
  // A failed spawn shows no effect for that item; the opening sound has already been requested.
  if (!CActObjectFactory::SpawnObject(p)) return;
  CActBase* const noOwner = nullptr;
  CEffectManager::GetInstance()->CreateEffect(position_.x, position_.y, kItemEffect, 0, 0, noOwner);
}

void CActObjHatena::HatenaHit(CCollision* tested, CCollision* own) {
  CActMap::PushOutOfSolid(tested, own);
  CActPlayer* player = PlayerBody(tested);
  CActBase* box = own ? own->owner : nullptr;
  if (!player || !box) return;
  const float previousTop = player->GetOldY() + player->GetBodyRect()[1];
  // Y grows downward, so this asks whether the head was at or below the box's bottom in the
  // previous position: with the bottom at 120, an old head at 120 counts and one at 119 does not.
  if (own->b.y <= previousTop && !box->TestFlag(kFlagHandled)) {
    const bool rightOfPlayer = (own->a.x + own->b.x) / 2.0f > (tested->a.x + tested->b.x) / 2.0f;
    box->OnEvent(rightOfPlayer ? kEventBoxFromBelow : kEventBoxFromAbove);
  }
}
