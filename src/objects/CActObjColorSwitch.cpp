/*
 * Turns a landing from above into messages to the blocks and switches of one colour. Update rolls
 * the touch records over and registers the box; the box's callback pushes bodies out, checks
 * players against the last frame's record and notes them in the current one. A press goes through
 * OnEvent, which sends the new mode value, and a later Update shows it as a picture.
 */
#include "src/objects/CActObjColorSwitch.h"

#include "src/stage/ActorFields.h"
#include "src/stage/CActManager.h"
#include "src/stage/CActMap.h"
#include "src/stage/CActPlayer.h"
#include "src/stage/CCollision.h"

namespace {

// Mode 0 and mode 1 for each colour in turn.
const stAnimEntry kSwitches[6] = {
    {0, 1, 240, 0, 1, 20, 20, 40, 40, 40, 40, CActObject::kDepth, 1, 0, {0, 0}},
    {1, 1, 280, 0, 1, 20, 20, 40, 40, 40, 40, CActObject::kDepth, 1, 0, {0, 0}},
    {2, 1, 320, 0, 1, 20, 20, 40, 40, 40, 40, CActObject::kDepth, 1, 0, {0, 0}},
    {3, 1, 360, 0, 1, 20, 20, 40, 40, 40, 40, CActObject::kDepth, 1, 0, {0, 0}},
    {4, 1, 400, 0, 1, 20, 20, 40, 40, 40, 40, CActObject::kDepth, 1, 0, {0, 0}},
    {5, 1, 440, 0, 1, 20, 20, 40, 40, 40, 40, CActObject::kDepth, 1, 0, {0, 0}},
};

constexpr int32_t kFirstSwitchId = 200;
constexpr int32_t kFirstBlockId = 220;
constexpr int32_t kColours = 3;

}  // namespace

int32_t CActObjColorSwitch::ColourId(int32_t id) {
  if (id < kFirstSwitchId || id >= kFirstSwitchId + 2 * kColours) return id;
  // The integer division drops the odd half of a pair: 203 gives 200 + 3 / 2 * 2 = 202.
  return kFirstSwitchId + (id - kFirstSwitchId) / 2 * 2;
}

void CActObjColorSwitch::Setup(void*) {
  MakeSprite(kObjectImage, kSwitches, 6);
  SetBodyRect(-20.0f, -20.0f, 20.0f, 20.0f);
}

void CActObjColorSwitch::Update() {
  ClearFlags();
  SetFlag(kFlagNoTerrain);
  // Saved before the clear, so that the callback can tell a player who was already on the switch
  // from one who has just landed.
  previous_ = current_;
  current_.Clear();
  const int32_t colourId = ColourId(id_);
  SetId(colourId);
  const int32_t first = colourId - kFirstSwitchId;
  if (mode_ == 0) SetAnimation(first);
  if (mode_ == 1) SetAnimation(first + 1);
  AddBodyBox(&ColorSwitchHit, kCollActorBody);
  AdvanceSprite();
}

void CActObjColorSwitch::ColorSwitchHit(CCollision* tested, CCollision* own) {
  CActMap::PushOutOfSolid(tested, own);
  CActPlayer* player = PlayerBody(tested);
  auto* self = own ? dynamic_cast<CActObjColorSwitch*>(own->owner) : nullptr;
  if (!player || !self) return;
  if (SwitchSupport::PressesFromAbove(player, own->a.y, self->previous_)) self->OnEvent(kEventPlayerAttack);
  self->current_.Add(player);
}

void CActObjColorSwitch::OnEvent(int32_t code) {
  if (code != kEventPlayerAttack) return;
  SwitchSupport::AnnouncePress(position_.x, position_.y, kSound);
  // The effects and sound have gone out by now; a picture outside the table only stops the
  // messages.
  if (animation_ < 0 || animation_ >= 2 * kColours) return;
  // The picture says which colour and which way: an even one turns the colour on, an odd one off.
  const int32_t colour = animation_ / 2;
  // Picture 3 is colour 1 and odd, so 0 goes to ids 222 and 202. The switches take the same value
  // as the blocks, so their next press sends the opposite one.
  const int32_t value = (animation_ & 1) == 0 ? 1 : 0;
  CActManager* manager = CActManager::GetInstance();
  manager->SendInt(kFirstBlockId + 2 * colour, value);
  manager->SendInt(kFirstSwitchId + 2 * colour, value);
}

void CActObjColorSwitch::VisitFields(IFieldVisitor& f) const {
  CActObject::VisitFields(f);
  previous_.Visit(f, "prevCount", "prev");
  current_.Visit(f, "curCount", "cur");
}
