/*
 * Turns a player's landing into one lasting press. Each update registers a box for the current
 * state; its hit callback pushes bodies out, tests for a landing against the previous frame's
 * touchers and raises the press event, which latches the state and messages the target actor.
 */
#include "src/objects/CActObjPushSwitch.h"

#include "src/stage/ActorFields.h"
#include "src/stage/CActManager.h"
#include "src/stage/CActMap.h"
#include "src/stage/CActPlayer.h"
#include "src/stage/CCollision.h"

namespace {

// Up and pressed for each look in turn.
const stAnimEntry kSwitches[8] = {
    {0, 1, 641, 201, 10, 20, 20, 39, 39, 39, 39, CActObject::kDepth, 1, 0, {0, 0}},
    {1, 1, 681, 201, 10, 20, 20, 39, 39, 39, 39, CActObject::kDepth, 1, 0, {0, 0}},
    {2, 1, 720, 201, 10, 20, 20, 40, 39, 40, 39, CActObject::kDepth, 1, 0, {0, 0}},
    {3, 1, 760, 201, 10, 20, 20, 40, 39, 40, 39, CActObject::kDepth, 1, 0, {0, 0}},
    {4, 1, 800, 201, 10, 20, 20, 40, 39, 40, 39, CActObject::kDepth, 1, 0, {0, 0}},
    {5, 1, 840, 201, 10, 20, 20, 40, 39, 40, 39, CActObject::kDepth, 1, 0, {0, 0}},
    {6, 1, 880, 200, 10, 20, 20, 39, 40, 39, 40, CActObject::kDepth, 1, 0, {0, 0}},
    {7, 1, 920, 200, 10, 20, 20, 39, 40, 39, 40, CActObject::kDepth, 1, 0, {0, 0}},
};

constexpr int32_t kFirstId = 254;
constexpr int32_t kLooks = 4;

}  // namespace

int32_t CActObjPushSwitch::UpAnimation(int32_t id) {
  // Other ids fall back to the first look, keeping the index inside the table; id 255 gives 2, and
  // 3 once pressed.
  if (id < kFirstId || id >= kFirstId + kLooks) return 0;
  return 2 * (id - kFirstId);
}

void CActObjPushSwitch::Setup(void*) {
  MakeSprite(kObjectImage, kSwitches, 8);
  SetBodyRect(-20.0f, -20.0f, 20.0f, 20.0f);
}

void CActObjPushSwitch::Update() {
  ClearFlags();
  SetFlag(kFlagNoTerrain);
  // Shift before the box is registered: this frame's hits fill current_, while previous_ still
  // names last frame's touchers for the landing test.
  previous_ = current_;
  current_.Clear();
  SetAnimation(UpAnimation(id_) + (pressed_ ? 1 : 0));
  SetBodyRect(-20.0f, pressed_ ? kPressedTop : -20.0f, 20.0f, 20.0f);
  AddBodyBox(&PushSwitchHit, kCollActorBody);
  AdvanceSprite();
}

void CActObjPushSwitch::PushSwitchHit(CCollision* tested, CCollision* own) {
  // Ahead of the player check, so other bodies are blocked too.
  CActMap::PushOutOfSolid(tested, own);
  CActPlayer* player = PlayerBody(tested);
  auto* self = own ? dynamic_cast<CActObjPushSwitch*>(own->owner) : nullptr;
  if (!player || !self) return;
  if (SwitchSupport::PressesFromAbove(player, own->a.y, self->previous_)) self->OnEvent(kEventPlayerAttack);
  self->current_.Add(player);
}

void CActObjPushSwitch::OnEvent(int32_t code) {
  if (code != kEventPlayerAttack || pressed_) return;
  // Latched before sending, so a press event arriving during the sends stops at the check above.
  pressed_ = 1;
  CActManager* manager = CActManager::GetInstance();
  manager->SendInt(placementInt1_, mode_);
  // A speed of 0 sends no float; a mode of 0 is still sent.
  if (speed_ != 0.0f) manager->SendFloat(placementInt1_, speed_);
  SwitchSupport::AnnouncePress(position_.x, position_.y, kSound);
}

void CActObjPushSwitch::VisitFields(IFieldVisitor& f) const {
  CActObject::VisitFields(f);
  f.Field("pressed", pressed_);
  previous_.Visit(f, "prevCount", "prev");
  current_.Visit(f, "curCount", "cur");
}
