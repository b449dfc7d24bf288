#include "src/objects/CActObjMapMoveDoor.h"

#include <cinttypes>
#include <cstdio>

#include "src/shell/StateHash.h"
#include "src/stage/CActPlayer.h"
#include "src/stage/CCameraObject.h"
#include "src/stage/CCollision.h"
#include "src/stage/CIngameCollManager.h"
#include "src/stage/CIngameConstant.h"
#include "src/stage/IngameStateRequest.h"

namespace {

// The door; the second row (an opening) is never played.
const stAnimEntry kDoor[2] = {
    {0, 1, 960, 760, 1, 23, 100, 86, 120, 86, 120, 32767, 1, 0, {0, 0}},
    {1, 5, 1040, 760, 10, 23, 100, 86, 120, 86, 120, 32767, 1, 0, {0, 0}},
};

constexpr float kTile = 40.0f;

}  // namespace

void CActObjMapMoveDoor::Setup(void*) {
  SetTarget(placementInt1_, placementInt2_);
  sprite_ = std::make_shared<CSpriteAct>();
  sprite_->SetImage(kImage);
  sprite_->SetTable(kDoor, 2);
  sprite_->SetLayer(kLayer);
  sprite_->Play(0);
  bodyRect_[0] = -20.0f;
  bodyRect_[1] = -60.0f;
  bodyRect_[2] = 60.0f;
  bodyRect_[3] = 60.0f;
}

void CActObjMapMoveDoor::Update() {
  if (CIngameCollManager* coll = CIngameCollManager::GetInstance()) {
    coll->AddSolidBox(this, &MapMoveDoorHit, position_.x + bodyRect_[0], position_.y + bodyRect_[1],
                      position_.x + bodyRect_[2], position_.y + bodyRect_[3]);
  }
  if (sprite_) sprite_->Step();
}

void CActObjMapMoveDoor::MapMoveDoorHit(CCollision* tested, CCollision* own) {
  if (!tested || tested->group != kCollPlayerBody || !tested->IsBox() || !tested->owner) return;
  auto* door = own ? dynamic_cast<CActObjMapMoveDoor*>(own->owner) : nullptr;
  CActBase* player = tested->owner;
  if (!door || !player->TestFlag(kFlagUpOnGround)) return;
  player->OnEvent(kEventDoorEntered);
  door->OnEvent(kEventDoorEntered);
  CIngameConstant& run = *CIngameConstant::GetInstance();
  run.position.mapId = door->GetMode();
  run.position.startX = static_cast<float>(door->targetColumn_) * kTile;
  run.position.startY = static_cast<float>(door->targetRow_) * kTile;
  run.position.playerStartsExist = 0;
  RequestIngameState("CStateIngameMapMove");
}

void CActObjMapMoveDoor::Draw() {
  if (!sprite_) return;
  float cx = 0.0f, cy = 0.0f;
  if (CCameraObject::HasInstance()) {
    cx = CCameraObject::GetInstance()->GetX();
    cy = CCameraObject::GetInstance()->GetY();
  }
  sprite_->SetScreenPosition(position_.x - cx, position_.y - cy);
  sprite_->Draw();
}

void CActObjMapMoveDoor::HashState(CStateHash& hash) const {
  CActObject::HashState(hash);
  hash.AddValue(targetColumn_);
  hash.AddValue(targetRow_);
}

void CActObjMapMoveDoor::DumpState(std::string* out) const {
  CActObject::DumpState(out);
  char text[64];
  std::snprintf(text, sizeof text, " target %" PRId32 ",%" PRId32, targetColumn_, targetRow_);
  *out += text;
}
