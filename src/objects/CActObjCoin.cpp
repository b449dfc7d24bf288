#include "src/objects/CActObjCoin.h"

#include "src/shell/SoundRequest.h"
#include "src/stage/CActPlayer.h"
#include "src/stage/CCollision.h"
#include "src/stage/CEffectManager.h"

const CActObjCoin::stKindRow CActObjCoin::kKinds[kKindCount] = {
    {kEventCoin, 10, 17, 6, 0x5fff, 0x3fff, 3},
    {kEventTenCoins, 10, 17, 8, 0x3fff, 0x1fff, 3},
    {kEventPowerUp, 26, 40, 8, 0x3fff, 0x1fff, 3},
    {kEventPowerMax, 27, 24, 7, 0x4492, 0x2492, 2},
    {kEventExtraLife, 0, 24, 11, 0x3745, 0x1745, 2},
};

namespace {

// One single-frame picture per kind, centred on the coin.
const stAnimEntry kPictures[CActObjCoin::kKindCount] = {
    {0, 1, 1370, 19, 1, 10, 10, 20, 20, 20, 20, CActObject::kDepth, 1, 0, {0, 0}},
    {1, 1, 1400, 0, 1, 20, 20, 40, 40, 40, 40, CActObject::kDepth, 1, 0, {0, 0}},
    {2, 1, 1440, 0, 1, 20, 20, 40, 40, 40, 40, CActObject::kDepth, 1, 0, {0, 0}},
    {3, 1, 1480, 0, 1, 20, 20, 40, 40, 40, 40, CActObject::kDepth, 1, 0, {0, 0}},
    {4, 1, 1520, 0, 1, 20, 20, 40, 40, 40, 40, CActObject::kDepth, 1, 0, {0, 0}},
};

}  // namespace

const CActObjCoin::stKindRow* CActObjCoin::Kind() const {
  return mode_ >= 0 && mode_ < kKindCount ? &kKinds[mode_] : nullptr;
}

void CActObjCoin::Setup(void*) {
  if (Kind()) MakeSprite(kObjectImage, &kPictures[mode_], 1);
  SetBodyRect(-20.0f, -20.0f, 20.0f, 20.0f);
  moveTable_ = &kDefaultTable;
  facing_ = 1.0f;
  // In floats: the negation of the least int does not exist as an int.
  vy_ = -static_cast<float>(placementInt1_);
}

void CActObjCoin::Update() {
  eventBits_ = 0;
  SetOldPosition(position_.x, position_.y);
  const bool moving = IsMoving();
  if (moving) {
    if (held_) {
      vx_ = vy_ = 0.0f;
    } else {
      UpdateWalkSpeed();
      ApplyGravity();
    }
  }
  SetPosition(position_.x + vx_ + carryVelocity_.x, position_.y + vy_ + carryVelocity_.y);
  carryVelocity_ = CVector2();
  // A coin of no kind still has its box (terrain moves it) but nothing to collect.
  void (*hit)(CCollision*, CCollision*) = Kind() ? &CoinHit : nullptr;
  if (moving) {
    AddBodyBox(hit, kCollTerrainLike);
  } else {
    AddTerrainBox(hit);
  }
  AdvanceSprite();
}

void CActObjCoin::OnEvent(int32_t code) {
  switch (code) {
    case kEventCeiling:
    case kEventLanded:
      vy_ = 0.0f;
      return;
    case kEventPushedSide:
      facing_ = -facing_;
      return;
    case kEventArmCaught:
      held_ = 1;
      eventBits_ |= kEventBitHeld;
      return;
    case kEventCoin:
    case kEventTenCoins:
    case kEventPowerUp:
    case kEventPowerMax:
    case kEventExtraLife: {
      // The row of the event, which is the coin's own kind when a player collected it.
      const stKindRow& row = kKinds[code - kEventCoin];
      RequestSound(row.sound);
      CEffectManager* effects = CEffectManager::GetInstance();
      for (int32_t i = 0; i < row.count; ++i) {
        effects->CreateEffect(position_.x, position_.y, row.effect, row.firstAngle + i * row.angleStep, row.second,
                              static_cast<CActBase*>(nullptr));
      }
      Kill();
      return;
    }
    default:
      return;
  }
}

void CActObjCoin::AfterCollision() {
  if (!(eventBits_ & kEventBitHeld) && held_) held_ = 0;
}

void CActObjCoin::CoinHit(CCollision* tested, CCollision* own) {
  CActPlayer* player = PlayerBody(tested);
  auto* coin = own ? dynamic_cast<CActObjCoin*>(own->owner) : nullptr;
  if (!player || !coin || coin->TestFlag(kFlagHandled)) return;
  const stKindRow* kind = coin->Kind();
  if (!kind) return;
  player->OnEvent(kind->event);
  coin->OnEvent(kind->event);
  // Taken: no second player collects it in this frame, and the coin never clears its flags.
  coin->SetFlag(kFlagHandled);
}
