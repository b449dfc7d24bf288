// The grabbing arm (object id 1000): its reach and return, what it does to what it touches, its pictures,
// how it ends, an owner that goes before it, values nobody checked, and the real character throwing it.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/VeskMath.h"
#include "src/objects/CActObjCoin.h"
#include "src/objects/CActObjPemlowArm.h"
#include "src/shell/StateHash.h"
#include "src/stage/CDrawRequestQueue.h"
#include "src/stage/CEffectManager.h"
#include "tests/src/objects/ObjectTestSupport.h"
#include "tests/src/stage/players/PlayerTestSupport.h"

namespace {

using Arm = CActObjPemlowArm;
using objtest::CBodyPlayer;
using objtest::Sounds;

// A player body that holds its arm and runs it right after itself, as the thrower does.
class COwner : public CBodyPlayer {
 public:
  void Update() override {
    CBodyPlayer::Update();
    if (const std::shared_ptr<Arm> a = arm) a->Update();
  }
  std::shared_ptr<Arm> arm;
};

// Another player's body that may be guarding.
class CGuardable : public CBodyPlayer {
 public:
  bool IsGuarding() override { return guard; }
  bool guard = false;
};

// An enemy's or object's body (group 3) that notes what it gets.
class CProbeBody : public CActObject {
 public:
  void Update() override {
    ClearFlags();
    if (noArm) SetFlag(kFlagNoArm);
    if (killSelf) Kill();
    AddBodyBox(nullptr, kCollActorBody);
  }
  void OnEvent(int32_t code) override { events.push_back(code); }
  void AddDamage(int32_t amount, int32_t kind) override { damage.push_back({amount, kind}); }
  bool noArm = false;
  bool killSelf = false;  // killed in its own update, before its box is listed
  std::vector<int32_t> events;
  std::vector<std::pair<int32_t, int32_t>> damage;
};

// Kills another actor in its update.
class CKiller : public CActObject {
 public:
  void Update() override {
    if (const std::shared_ptr<CActBase> v = victim.lock()) v->Kill();
  }
  std::weak_ptr<CActBase> victim;
};

class PemlowArmTest : public objtest::ObjectFixture {
 protected:
  void SetUp() override {
    ObjectFixture::SetUp();
    CEffectManager::DestroyInstance();
    CEffectManager::GetInstance()->InitPool();
    VeskMath::SetRandSeed(1);
  }
  void TearDown() override {
    owner_.reset();
    CEffectManager::DestroyInstance();
    ObjectFixture::TearDown();
  }

  template <class T>
  std::shared_ptr<T> AddBody(float x, float y) {
    auto p = std::make_shared<T>();
    p->SetKind(kActorPlayer);
    p->SetPlayerIndex(CPlayerMonitor::GetInstance()->GetPlayerCount());
    p->SetPosition(x, y);
    p->SetOldPosition(x, y);
    CIngameConstant::GetInstance()->present[p->GetPlayerIndex()] = 1;
    CIngameConstant::GetInstance()->playerCount = p->GetPlayerIndex() + 1;
    CPlayerMonitor::GetInstance()->AddPlayer(p.get());
    Manager().AttachActor(p);
    return p;
  }

  // An arm as the factory makes it for a throw from the point (x, y): base point 20 right of and below it.
  static std::shared_ptr<Arm> MakeArm(float speed, int32_t mode = 0, float x = 400.0f, float y = 300.0f) {
    stPlacement p;
    p.id = 1000;
    p.x = x;
    p.y = y;
    p.mode = mode;
    p.speed = speed;
    return std::dynamic_pointer_cast<Arm>(Make(p));
  }
  // An arm owned by a player standing at (ownerX, ownerY) who runs it (listed with the actor manager, not
  // with the monitor); the owner is kept by the test too.
  std::shared_ptr<Arm> Throw(float speed, int32_t mode = 0, float x = 400.0f, float y = 300.0f,
                             float ownerX = 100.0f, float ownerY = 100.0f) {
    owner_ = std::make_shared<COwner>();
    owner_->SetKind(kActorPlayer);
    owner_->SetPosition(ownerX, ownerY);
    owner_->SetOldPosition(ownerX, ownerY);
    Manager().AttachActor(owner_);
    auto arm = MakeArm(speed, mode, x, y);
    if (!arm) return nullptr;
    arm->SetOwner(owner_.get());
    owner_->arm = arm;
    return arm;
  }
  // Everything of one case of a table gone: actors, players, effects.
  void NextCase() {
    Manager().DetachAll();
    owner_.reset();
    CPlayerMonitor::DestroyInstance();
    CEffectManager::GetInstance()->InitPool();
  }
  static int32_t EffectCount(int32_t kind) {
    int32_t n = 0;
    CEffectManager::GetInstance()->ForEachLive([&](const CEffectBase& e) { n += e.GetKind() == kind ? 1 : 0; });
    return n;
  }
  static int32_t SoundCount(int32_t id) {
    int32_t n = 0;
    for (int32_t s : Sounds()) n += s == id ? 1 : 0;
    return n;
  }
  // Attack records listed since the last resolve (the arm's box is the only one these tests register).
  static size_t AttackBoxes() { return CIngameCollManager::GetInstance()->GetListCount(CCollManager::kListAttacks); }
  static uint64_t HashOf(const CActBase& a) {
    CStateHash hash;
    a.HashState(hash);
    return hash.Value();
  }

  std::shared_ptr<COwner> owner_;
};

// At rest it goes out 10 a frame, turns on the frame whose step reaches 200 from its base, comes back as
// fast, finishes on the step that reaches its base and removes itself on the update after that.
TEST_F(PemlowArmTest, ReachesOutTwoHundredAndComesBack) {
  struct {
    float speed;
    int32_t out, back, done;
    float sign;
  } cases[] = {{1.0f, Arm::kReachRight, Arm::kBackRight, Arm::kDoneRight, 1.0f},
               {-1.0f, Arm::kReachLeft, Arm::kBackLeft, Arm::kDoneLeft, -1.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.speed);
    auto arm = Throw(c.speed);
    ASSERT_NE(arm, nullptr);
    EXPECT_EQ(arm->GetX(), 420.0f);
    EXPECT_EQ(arm->GetY(), 320.0f);
    EXPECT_EQ(arm->GetAnimation(), c.out);
    for (int frame = 1; frame <= 40; ++frame) {
      SCOPED_TRACE(frame);
      Frame();
      const int k = frame <= 20 ? frame : 40 - frame;
      EXPECT_FLOAT_EQ(arm->GetX(), 420.0f + c.sign * 10.0f * static_cast<float>(k));
      EXPECT_EQ(arm->GetY(), 320.0f);
      EXPECT_EQ(arm->GetAnimation(), frame < 20 ? c.out : frame < 40 ? c.back : c.done);
      EXPECT_FLOAT_EQ(arm->GetGrabX(), -c.sign * 10.0f) << "the motion handed to what it holds";
      EXPECT_FALSE(arm->IsKilled());
    }
    EXPECT_EQ(arm->GetHomeX(), 420.0f);
    Frame();
    EXPECT_TRUE(arm->IsKilled()) << "removed on the update after it came back";
    NextCase();
  }
}

// The box is listed while the arm is out, never once it has finished.
TEST_F(PemlowArmTest, ItsBoxIsListedOnlyWhileOut) {
  auto arm = Throw(1.0f);
  for (int frame = 1; frame <= 41; ++frame) {
    arm->Update();
    EXPECT_EQ(AttackBoxes(), frame < 40 ? 1u : 0u) << frame;
    if (frame == 1) {
      const CCollision* box = CIngameCollManager::GetInstance()->GetListEntry(CCollManager::kListAttacks, 0);
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->group, kCollAttack);
      EXPECT_EQ(box->a.x, 414.0f);
      EXPECT_EQ(box->a.y, 304.0f);
      EXPECT_EQ(box->b.x, 446.0f);
      EXPECT_EQ(box->b.y, 336.0f);
    }
    CIngameCollManager::GetInstance()->Resolve();
  }
}

// The motion its owner hands on moves the base point with the hand; an impulse replaces the step once.
TEST_F(PemlowArmTest, CarriedMotionMovesTheBaseAndTheHand) {
  auto arm = Throw(1.0f);
  for (int frame = 1; frame <= 20; ++frame) {
    arm->SetCarryVelocity(2.0f, -1.0f);
    arm->Update();
    CIngameCollManager::GetInstance()->Resolve();
    EXPECT_FLOAT_EQ(arm->GetHomeX(), 420.0f + 2.0f * frame);
    EXPECT_FLOAT_EQ(arm->GetHomeY(), 320.0f - 1.0f * frame);
    EXPECT_FLOAT_EQ(arm->GetX() - arm->GetHomeX(), 10.0f * frame);
    EXPECT_FLOAT_EQ(arm->GetY(), arm->GetHomeY());
    EXPECT_FLOAT_EQ(arm->GetGrabX(), 2.0f - 10.0f);
    EXPECT_FLOAT_EQ(arm->GetGrabY(), -1.0f);
    EXPECT_EQ(arm->GetAnimation(), frame < 20 ? Arm::kReachRight : Arm::kBackRight) << frame;
  }
  EXPECT_EQ(arm->GetCarryVelocity().x, 0.0f) << "spent in the step";
  const float x = arm->GetX(), y = arm->GetY();
  arm->SetImpulse(0.0f, 5.0f);
  arm->Update();
  EXPECT_FLOAT_EQ(arm->GetX(), x - 10.0f);
  EXPECT_FLOAT_EQ(arm->GetY(), y + 5.0f) << "the impulse replaces the vertical step";
}

// Pictures: the thrower's sheet of its colour variant (the first for any other), the state's row, white,
// layer 5; the box 32 x 32; the start state by the sign of the speed value.
TEST_F(PemlowArmTest, PictureAndStartState) {
  struct {
    int32_t mode;
    float speed;
    int32_t image, state;
  } cases[] = {
      {0, 1.0f, 27, 0},  {1, -1.0f, 28, 1}, {2, 0.5f, 29, 0},  {3, -0.25f, 30, 1},
      {4, 0.0f, 27, 0},  {-1, 1.0f, 27, 0}, {std::numeric_limits<int32_t>::min(), -1.0f, 27, 1},
      {std::numeric_limits<int32_t>::max(), 1.0f, 27, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    auto arm = Throw(c.speed, c.mode);
    ASSERT_NE(arm->GetSprite(), nullptr);
    EXPECT_EQ(arm->GetSprite()->GetImage(), c.image);
    EXPECT_EQ(arm->GetSprite()->GetLayer(), 5);
    EXPECT_EQ(arm->GetSprite()->GetColour(), 0xFFFFFFFFu);
    EXPECT_EQ(arm->GetSprite()->GetEntry(), c.state);
    EXPECT_EQ(arm->GetAnimation(), c.state);
    const stAnimEntry* row = arm->GetSprite()->CurrentEntry();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->sourceX, c.state == 0 ? 200.0f : 520.0f);
    EXPECT_EQ(row->sourceY, 384.0f);
    EXPECT_EQ(row->cellWidth, 12.0f);
    EXPECT_EQ(row->cellHeight, 13.0f);
    EXPECT_EQ(row->duration, 20.0f);
    const float* box = arm->GetBodyRect();
    EXPECT_EQ(box[0], -16.0f);
    EXPECT_EQ(box[3], 16.0f);
    NextCase();
  }
}

// Drawn: the chain of 3 x 3 links from the base point toward the hand, then the hand; nothing once
// finished. Drawing leaves the simulation as it was.
TEST_F(PemlowArmTest, DrawsTheChainAndTheHandAndChangesNothing) {
  CDrawRequestQueue& queue = *CDrawRequestQueue::GetInstance();
  struct {
    float speed;
    int frames;
    size_t links;
    float first;  // the x of the first link queued
  } cases[] = {
      {1.0f, 20, 67, 420.0f},            // 200 / 3 = 66.67: 66 + 1
      {1.0f, 1, 4, 420.0f},              // 10 / 3: 3 + 1
      {-1.0f, 20, 67, 420.0f - 3 * 67},  // drawn from the far end back toward the base
      {-1.0f, 7, 24, 420.0f - 3 * 24},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.speed) + " " + std::to_string(c.frames));
    auto arm = Throw(c.speed, 2);
    for (int i = 0; i < c.frames; ++i) Frame();
    queue.Clear();
    const uint64_t before = HashOf(*arm);
    arm->Draw();
    arm->Draw();
    EXPECT_EQ(HashOf(*arm), before);
    queue.Clear();
    arm->Draw();
    ASSERT_EQ(queue.GetLayerSize(5), c.links + 1);
    const stDrawRequest* first = queue.GetLayerRequest(5, 0);
    EXPECT_EQ(first->imageSlot, 29);
    EXPECT_FLOAT_EQ(first->destination.x, c.first);
    EXPECT_EQ(first->destination.y, 321.0f);
    EXPECT_EQ(first->destination.width, 3.0f);
    EXPECT_EQ(first->source.x, 200.0f);
    EXPECT_EQ(first->source.y, 398.0f);
    const stDrawRequest* second = queue.GetLayerRequest(5, 1);
    EXPECT_FLOAT_EQ(second->destination.x - first->destination.x, 3.0f);
    const stDrawRequest* hand = queue.GetLayerRequest(5, c.links);
    EXPECT_FLOAT_EQ(hand->destination.x, arm->GetX() - 6.0f);
    queue.Clear();
    NextCase();
  }
  // A skipped draw changes nothing: two arms, one drawn every frame, end in the same state.
  auto drawn = MakeArm(1.0f);
  auto skipped = MakeArm(1.0f);
  for (int frame = 1; frame <= 40; ++frame) {
    drawn->Update();
    skipped->Update();
    CIngameCollManager::GetInstance()->Resolve();
    drawn->Draw();
    queue.Clear();
  }
  EXPECT_EQ(HashOf(*drawn), HashOf(*skipped));
  queue.Clear();
  drawn->Draw();
  EXPECT_EQ(queue.GetLayerSize(5), 0u) << "finished: not drawn";
}

// Another player: ignored in ordinary play; in battle play dragged back with the hand, or, guarding, pushed
// away in the arm's direction while the arm's box goes off for good.
TEST_F(PemlowArmTest, PlayersAreCaughtOnlyInBattlePlay) {
  struct {
    const char* name;
    int32_t playMode;
    bool guard;
    float speed;
  } cases[] = {
      {"ordinary play", 0, false, 1.0f},
      {"battle, caught", 1, false, 1.0f},
      {"battle, caught to the left", 1, false, -1.0f},
      {"battle, guarding", 1, true, 1.0f},
      {"battle, guarding to the left", 1, true, -1.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CIngameConstant::GetInstance()->playMode = c.playMode;
    Sounds().clear();
    auto arm = Throw(c.speed);
    // A 40 x 80 body whose near edge the hand reaches on its 5th step.
    auto target = AddBody<CGuardable>(420.0f + c.speed * 80.0f, 320.0f);
    target->guard = c.guard;
    Frames(4);
    EXPECT_TRUE(target->events.empty());
    Frame();
    if (c.playMode != 1) {
      EXPECT_TRUE(target->events.empty());
      EXPECT_EQ(arm->GetAnimation(), c.speed > 0 ? Arm::kReachRight : Arm::kReachLeft);
      EXPECT_EQ(SoundCount(Arm::kSoundCatch), 0);
    } else {
      EXPECT_EQ(target->Count(kEventArmCaught), 1);
      EXPECT_EQ(arm->GetAnimation(), c.speed > 0 ? Arm::kBackRight : Arm::kBackLeft);
      EXPECT_EQ(EffectCount(Arm::kEffectCatch), 1);
      EXPECT_EQ(EffectCount(Arm::kEffectCatchBurst), 8);
      if (c.guard) {
        EXPECT_EQ(SoundCount(Arm::kSoundGuard), 1);
        EXPECT_EQ(SoundCount(Arm::kSoundCatch), 0);
        EXPECT_TRUE(arm->TestFlag(kFlagHandled));
        Manager().Update();  // the target takes the impulse in its update
        EXPECT_EQ(target->lastImpulse.x, 6.0f * c.speed);
        EXPECT_EQ(target->lastImpulse.y, 0.0f);
        EXPECT_EQ(AttackBoxes(), 0u) << "its box stays off";
        CIngameCollManager::GetInstance()->Resolve();
        Manager().AfterCollisionPass();
        Frames(3);
        EXPECT_EQ(target->Count(kEventArmCaught), 1);
      } else {
        EXPECT_EQ(SoundCount(Arm::kSoundCatch), 1);
        EXPECT_EQ(target->Carry().x, -10.0f * c.speed) << "dragged back toward the thrower";
      }
    }
    NextCase();
  }
}

// The arm never touches its owner, itself, or what is marked to be passed by it.
TEST_F(PemlowArmTest, NeverTouchesItsOwnerOrWhatItPasses) {
  CIngameConstant::GetInstance()->playMode = 1;
  auto arm = Throw(1.0f, 0, 400.0f, 300.0f, 420.0f, 320.0f);
  auto marked = std::make_shared<CProbeBody>();
  marked->SetBodyRect(-20.0f, -20.0f, 20.0f, 20.0f);
  marked->SetPosition(500.0f, 320.0f);
  marked->noArm = true;
  Manager().AttachActor(marked);
  Frames(40);
  EXPECT_EQ(owner_->Count(kEventArmCaught), 0);
  EXPECT_TRUE(marked->events.empty());
  EXPECT_EQ(arm->GetAnimation(), Arm::kDoneRight);
  EXPECT_EQ(arm->GetX(), 420.0f) << "went the whole way";
}

// A coin is snapped to the hand, pulled back with it each frame, and let go when the arm is done; one that
// moves by itself falls again from there.
TEST_F(PemlowArmTest, ItemsAreHeldAndPulledBack) {
  for (int32_t int1 : {0, -1}) {
    SCOPED_TRACE(int1);
    Sounds().clear();
    auto arm = Throw(1.0f);
    stPlacement p = At(247, 13, 7);  // (540, 300): the hand's 9th step reaches it
    p.int1 = int1;                   // -1: a coin that falls
    auto coin = Place<CActObjCoin>(p);
    Frames(8);
    EXPECT_EQ(coin->GetStatusByte(), 0);
    Frame();
    EXPECT_EQ(arm->GetAnimation(), Arm::kBackRight);
    EXPECT_EQ(coin->GetStatusByte(), 1);
    EXPECT_EQ(coin->GetX(), 510.0f);
    EXPECT_EQ(coin->GetY(), 320.0f);
    EXPECT_EQ(coin->GetCarryVelocity().x, -10.0f);
    EXPECT_EQ(SoundCount(Arm::kSoundCatch), 1);
    for (int frame = 10; frame <= 17; ++frame) {
      Frame();
      EXPECT_EQ(coin->GetStatusByte(), 1) << frame;
      EXPECT_EQ(coin->GetX(), arm->GetX()) << frame;
      EXPECT_EQ(coin->GetY(), 320.0f) << frame;
    }
    EXPECT_EQ(SoundCount(Arm::kSoundCatch), 1) << "what is held says nothing again";
    EXPECT_EQ(EffectCount(Arm::kEffectCatch), 1) << "a catch while drawing back changes nothing for the arm";
    Frame();
    EXPECT_EQ(arm->GetAnimation(), Arm::kDoneRight);
    EXPECT_EQ(coin->GetStatusByte(), 0) << "let go";
    EXPECT_EQ(coin->GetX(), 420.0f);
    Frames(2);
    if (int1 == 0) {
      EXPECT_EQ(coin->GetY(), 320.0f) << "a resting coin hangs where it was left";
    } else {
      EXPECT_FLOAT_EQ(coin->GetY(), 320.0f + 0.4f + 0.8f) << "falls again";
    }
    EXPECT_FALSE(coin->IsKilled());
    NextCase();
  }
}

// Enemies and objects take one hit (event 8 and one of contact damage); the time switches are pressed too.
TEST_F(PemlowArmTest, BodiesTakeOneHit) {
  for (int32_t id : {0, 146, 148, 147}) {
    SCOPED_TRACE(id);
    Sounds().clear();
    auto arm = Throw(-1.0f);
    auto body = std::make_shared<CProbeBody>();
    body->SetId(id);
    body->SetBodyRect(-20.0f, -20.0f, 20.0f, 20.0f);
    body->SetPosition(420.0f - 70.0f, 330.0f);
    Manager().AttachActor(body);
    Frames(40);
    const bool timeSwitch = id == 146 || id == 148;
    EXPECT_EQ(body->events, timeSwitch ? std::vector<int32_t>({kEventArmCaught, kEventPlayerAttack})
                                       : std::vector<int32_t>({kEventArmCaught}))
        << "one hit: the arm turned at once and was not over it again";
    EXPECT_EQ(body->damage, (std::vector<std::pair<int32_t, int32_t>>{{1, 1}}));
    EXPECT_EQ(SoundCount(Arm::kSoundCatch), 1);
    EXPECT_EQ(arm->GetAnimation(), Arm::kDoneLeft);
    NextCase();
  }
}

// An actor killed earlier in the frame is still collided until the manager removes it: the arm meets it as
// any other, whether it was killed in its own update or by an actor before it in the list.
TEST_F(PemlowArmTest, ActorsKilledThisFrameAreStillMet) {
  for (const bool bySelf : {true, false}) {
    SCOPED_TRACE(bySelf ? "killed in its own update" : "killed by an actor before it");
    Sounds().clear();
    auto killer = std::make_shared<CKiller>();
    Manager().AttachActor(killer);
    auto arm = Throw(1.0f);
    auto body = std::make_shared<CProbeBody>();
    body->SetBodyRect(-20.0f, -20.0f, 20.0f, 20.0f);
    body->SetPosition(420.0f + 70.0f, 320.0f);  // the hand reaches its near edge on the 4th step
    Manager().AttachActor(body);
    Frames(3);
    EXPECT_TRUE(body->events.empty());
    if (bySelf) {
      body->killSelf = true;
    } else {
      killer->victim = body;
    }
    Frame();
    EXPECT_TRUE(body->IsKilled());
    EXPECT_EQ(body->events, std::vector<int32_t>({kEventArmCaught}));
    EXPECT_EQ(body->damage, (std::vector<std::pair<int32_t, int32_t>>{{1, 1}}));
    EXPECT_EQ(arm->GetAnimation(), Arm::kBackRight);
    EXPECT_EQ(SoundCount(Arm::kSoundCatch), 1);
    EXPECT_EQ(EffectCount(Arm::kEffectCatch), 1);
    Frame();  // removed by the manager: met no more
    EXPECT_EQ(body->events.size(), 1u);
    NextCase();
  }
}

// A solid turns it back with four sparks (a solid without a callback of its own too); one marked to be
// passed by the arm does not.
TEST_F(PemlowArmTest, SolidsTurnItBack) {
  struct {
    int32_t id;
    bool turns;
  } cases[] = {{213, true}, {185, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    auto arm = Throw(1.0f);
    Place<CActObject>(At(c.id, 13, 7));  // box 520..560
    Frames(9);
    if (c.turns) {
      EXPECT_EQ(arm->GetAnimation(), Arm::kBackRight);
      EXPECT_EQ(EffectCount(Arm::kEffectSpark), 4);
      Frames(9);
      EXPECT_EQ(arm->GetAnimation(), Arm::kDoneRight);
      EXPECT_EQ(EffectCount(Arm::kEffectSpark), 4) << "sparks only while it overlaps";
    } else {
      EXPECT_EQ(arm->GetAnimation(), Arm::kReachRight);
      Frames(11);
      EXPECT_EQ(arm->GetX(), 620.0f) << "the whole reach";
      EXPECT_EQ(EffectCount(Arm::kEffectSpark), 0);
    }
    NextCase();
  }
}

// Events by state: a solid (3) turns it while out and sparks in every state; a catch (8) turns it and
// bursts only while reaching out; a call-back (42) finishes it in any state, and it is gone on its next
// update; other codes do nothing.
TEST_F(PemlowArmTest, EventsByState) {
  struct {
    int32_t from, code, to, sparks, bursts;
  } cases[] = {
      {0, 3, 2, 4, 0},  {1, 3, 3, 4, 0},  {2, 3, 2, 4, 0},  {3, 3, 3, 4, 0},  {4, 3, 4, 4, 0},
      {0, 8, 2, 0, 8},  {1, 8, 3, 0, 8},  {2, 8, 2, 0, 0},  {3, 8, 3, 0, 0},  {5, 8, 5, 0, 0},
      {0, 42, 4, 0, 0}, {1, 42, 5, 0, 0}, {2, 42, 4, 0, 0}, {3, 42, 5, 0, 0}, {0, 7, 0, 0, 0},
      {1, 4, 1, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " event " + std::to_string(c.code));
    auto arm = Throw(c.from % 2 == 0 ? 1.0f : -1.0f);
    for (int i = 0; i < 5; ++i) arm->Update();  // 50 out: far from finishing on the next step
    CIngameCollManager::GetInstance()->Resolve();
    arm->SetAnimation(c.from);
    arm->OnEvent(c.code);
    EXPECT_EQ(arm->GetAnimation(), c.to);
    EXPECT_EQ(EffectCount(Arm::kEffectSpark), c.sparks);
    EXPECT_EQ(EffectCount(Arm::kEffectCatchBurst), c.bursts);
    EXPECT_EQ(EffectCount(Arm::kEffectCatch), c.bursts ? 1 : 0);
    arm->Update();
    EXPECT_EQ(arm->IsKilled(), c.to >= 4);
    EXPECT_EQ(AttackBoxes(), c.to >= 4 ? 0u : 1u);
    CIngameCollManager::GetInstance()->Resolve();
    NextCase();
  }
}

// An arm whose owner has gone, or whose owner could not be watched, removes itself on its next update
// without reaching for the owner; one never given an owner runs as any other.
TEST_F(PemlowArmTest, AnArmWhoseOwnerIsGoneRemovesItself) {
  CIngameConstant::GetInstance()->playMode = 1;
  auto arm = Throw(1.0f);
  Frames(3);
  std::weak_ptr<COwner> watch = owner_;
  owner_->arm.reset();
  owner_->Kill();
  owner_.reset();
  Frame();  // the manager lets the owner go
  ASSERT_TRUE(watch.expired());
  EXPECT_TRUE(arm->IsOrphaned());
  EXPECT_EQ(arm->GetOwner(), nullptr);
  // A player where the owner stood: nothing may confuse it with the one that has gone.
  auto other = AddBody<CGuardable>(arm->GetX() + 30.0f, arm->GetY());
  arm->Update();
  EXPECT_TRUE(arm->IsKilled());
  EXPECT_EQ(AttackBoxes(), 0u);
  EXPECT_EQ(arm->GetAnimation(), Arm::kDoneRight);
  CIngameCollManager::GetInstance()->Resolve();
  EXPECT_TRUE(other->events.empty());
  CStateHash hash;
  arm->HashState(hash);
  std::string dump;
  arm->DumpState(&dump);
  EXPECT_NE(dump.find("ownerGone 1"), std::string::npos) << dump;
  EXPECT_NE(HashOf(*arm), 0u);

  // An owner no manager holds.
  auto loose = std::make_shared<CBodyPlayer>();
  auto unwatched = MakeArm(1.0f);
  unwatched->SetOwner(loose.get());
  unwatched->Update();
  EXPECT_TRUE(unwatched->IsKilled());

  // No owner at all.
  auto ownerless = MakeArm(1.0f);
  for (int i = 0; i < 40; ++i) ownerless->Update();
  EXPECT_FALSE(ownerless->IsKilled());
  ownerless->Update();
  EXPECT_TRUE(ownerless->IsKilled());
  CIngameCollManager::GetInstance()->Resolve();
}

// Whatever values reach it (a caller's mistake, carried motion gone wild), it runs, draws and hashes without
// a crash or a hang, and its chain stays bounded.
TEST_F(PemlowArmTest, AnyValuesRunAndDraw) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const int32_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
  struct {
    const char* name;
    int32_t mode;
    float speed, x, carry, impulse;
  } cases[] = {
      {"largest", hi, 1e30f, 1e30f, 1e30f, 1e30f},
      {"smallest", lo, -1e30f, -1e30f, -1e30f, -1e30f},
      {"not numbers", -1, nan, nan, nan, nan},
      {"infinite", 7, inf, -inf, inf, -inf},
      {"zero speed", 0, 0.0f, 0.0f, 0.0f, 0.0f},
      {"wide impulses", 1, 1.0f, 400.0f, 0.0f, 5000.0f},
      {"wide impulses left", 1, -1.0f, 400.0f, 0.0f, -5000.0f},
  };
  CDrawRequestQueue& queue = *CDrawRequestQueue::GetInstance();
  CIngameConstant::GetInstance()->playMode = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto arm = Throw(c.speed, c.mode, c.x, 300.0f, c.x, 300.0f);
    ASSERT_NE(arm, nullptr);
    AddBody<CGuardable>(c.x + 30.0f, 300.0f);
    for (int frame = 0; frame < 100; ++frame) {
      if (frame % 3 == 0) arm->SetCarryVelocity(c.carry, c.carry);
      if (frame % 5 == 0) arm->SetImpulse(c.impulse, c.impulse);
      Frame();
      queue.Clear();
      arm->Draw();
      EXPECT_LE(arm->LinkCount(), Arm::kMaxLinks);
      EXPECT_LE(queue.GetLayerSize(5), static_cast<size_t>(Arm::kMaxLinks) + 1);
    }
    CStateHash hash;
    arm->HashState(hash);
    std::string dump;
    arm->DumpState(&dump);
    EXPECT_FALSE(dump.empty());
    queue.Clear();
    NextCase();
  }
}

// The real character throws it with her special: made by the factory, told its owner, run inside her frame;
// it fetches a coin back to her and she collects it; she never catches herself in battle play.
class CDrivenPemlow : public CActPlayerPemlow {
 public:
  void PreUpdate() override {
    CActPlayerPemlow::PreUpdate();
    for (int32_t b = 0; b < kInputBitCount; ++b) {
      if (input >> b & 1u) SetInputBit(b);
    }
  }
  uint16_t input = 0;
};

TEST_F(PemlowArmTest, TheCharacterThrowsItAndItFetchesACoin) {
  CIngameConstant::GetInstance()->playMode = 1;
  auto pemlow = playertest::Make<CDrivenPemlow>(400.0f, 300.0f, 2);
  pemlow->SetLives(3);
  CIngameConstant::GetInstance()->present[0] = 1;
  CIngameConstant::GetInstance()->playerCount = 1;
  CPlayerMonitor::GetInstance()->AddPlayer(pemlow.get());
  Manager().AttachActor(pemlow);
  pemlow->input = playertest::Bits({kInputSpecialPressed, kInputSpecialHeld});
  Frame();
  pemlow->input = 0;
  EXPECT_EQ(pemlow->GetAction(), 22);
  std::shared_ptr<Arm> arm;
  std::shared_ptr<CActObjCoin> coin;
  bool held = false;
  float reach = 0.0f;
  for (int frame = 1; frame < 120 && pemlow->GetAction() != 26; ++frame) {
    Frame();
    if (!arm) {
      arm = std::dynamic_pointer_cast<Arm>(pemlow->GetArm());
      if (!arm) continue;
      EXPECT_EQ(frame, 7) << "out on the 7th frame of the move";
      EXPECT_EQ(arm->GetHomeX(), pemlow->GetX() + 20.0f);
      EXPECT_EQ(arm->GetHomeY(), pemlow->GetY() - 5.0f);
      // A coin hanging 100 ahead on the arm's line.
      coin = Place<CActObjCoin>(At(247, 0, 0));
      coin->SetPosition(arm->GetHomeX() + 100.0f, arm->GetHomeY());
    }
    reach = std::max(reach, arm->GetX() - arm->GetHomeX());
    if (!coin->IsKilled() && coin->GetStatusByte()) held = true;
  }
  ASSERT_NE(arm, nullptr) << "the object factory made the real arm";
  EXPECT_EQ(arm->GetOwner(), pemlow);
  EXPECT_EQ(arm->GetSprite()->GetImage(), 29) << "her colour variant's sheet";
  EXPECT_EQ(pemlow->GetAction(), 26);
  EXPECT_TRUE(arm->IsKilled());
  EXPECT_EQ(pemlow->GetArm(), nullptr) << "dropped once back";
  EXPECT_TRUE(held);
  EXPECT_LT(reach, 200.0f) << "the coin turned it back early";
  ASSERT_NE(coin, nullptr);
  EXPECT_TRUE(coin->IsKilled()) << "brought to her and collected";
  EXPECT_FALSE(pemlow->IsHeld()) << "her own arm never catches her";
}

}  // namespace
