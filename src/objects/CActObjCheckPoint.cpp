#include "src/objects/CActObjCheckPoint.h"

#include <algorithm>

#include "src/shell/SoundRequest.h"
#include "src/stage/CActPlayer.h"
#include "src/stage/CCollision.h"
#include "src/stage/CEffectManager.h"
#include "src/stage/CIngameConstant.h"
#include "src/stage/CPlayerMonitor.h"

namespace {

// The flag waving, 8 frames of 6 ticks each: untaken, then taken by characters 0, 1, 2, 3.
const stAnimEntry kFlag[5] = {
    {0, 8, 1359, 117, 6, 21, 103, 44, 122, 44, 122, CActObject::kDepth, 1, 0, {0, 0}},
    {1, 8, 1359, 364, 6, 21, 103, 44, 122, 44, 122, CActObject::kDepth, 1, 0, {0, 0}},
    {2, 8, 1359, 241, 6, 21, 103, 44, 122, 44, 122, CActObject::kDepth, 1, 0, {0, 0}},
    {3, 8, 1359, 486, 6, 21, 103, 44, 122, 44, 122, CActObject::kDepth, 1, 0, {0, 0}},
    {4, 8, 1359, 611, 6, 21, 103, 44, 122, 44, 122, CActObject::kDepth, 1, 0, {0, 0}},
};

}  // namespace

int32_t CActObjCheckPoint::TakenAnimation() {
  // A character number outside 0..3 (none recorded) still shows a taken flag, never the untaken one.
  return kTakenFirst + std::clamp(CIngameConstant::GetInstance()->checkpointOwner, 0, 3);
}

void CActObjCheckPoint::Setup(void*) {
  MakeSprite(kObjectImage, kFlag, 5);
  SetBodyRect(-20.0f, -80.0f, 20.0f, 20.0f);
  const CIngameConstant& run = *CIngameConstant::GetInstance();
  const stStagePosition& mark = run.checkpoint;
  // Exact float comparison: the record was made from this flag's position, which the factory computes the
  // same way every time the map is built (tile corner + 20), and y - 20 is computed as it was then.
  if (run.checkpointReached && mark.world == run.position.world && mark.stage == run.position.stage &&
      mark.mapId == run.position.mapId && mark.startX == position_.x && mark.startY == position_.y - kStartAbove) {
    SetAnimation(TakenAnimation());
  }
}

void CActObjCheckPoint::Update() {
  if (animation_ == kUntaken) AddSolidBox(&CheckPointHit);
  AdvanceSprite();
}

void CActObjCheckPoint::CheckPointHit(CCollision* tested, CCollision* own) {
  CActPlayer* player = PlayerBody(tested);
  auto* flag = own ? dynamic_cast<CActObjCheckPoint*>(own->owner) : nullptr;
  if (!player || !flag || flag->TestFlag(kFlagHandled)) return;
  CPlayerMonitor* monitor = CPlayerMonitor::GetInstance();
  const int32_t count = std::min(monitor->GetPlayerCount(), kRunPlayers);
  for (int32_t i = 0; i < count; ++i) {
    CActPlayer* p = monitor->GetPlayer(i);
    if (p != player || p->IsDead()) continue;
    if (p->GetPower() == 1) p->SetPower(2);
    CIngameConstant& run = *CIngameConstant::GetInstance();
    run.checkpointReached = 1;
    run.checkpointOwner = run.character[i];
    run.checkpoint = run.position;
    run.checkpoint.playerStartsExist = 0;
    run.checkpoint.startX = flag->GetX();
    run.checkpoint.startY = flag->GetY() - kStartAbove;
    run.checkpointScore = run.score;
    // Shown as taken only when it was: a flag touched by a player out of play (or not listed) records
    // nothing, so it must stay open for the others.
    flag->OnEvent(kEventSelfTouched);
    return;
  }
}

void CActObjCheckPoint::OnEvent(int32_t code) {
  if (code != kEventSelfTouched || animation_ != kUntaken) return;
  SetAnimation(TakenAnimation());
  RequestSound(kSaveSound);
  CEffectManager::GetInstance()->CreateEffect(position_.x, position_.y, kTakenEffect, 0, 0,
                                              static_cast<CActBase*>(nullptr));
  SetFlag(kFlagHandled);
}
