/*
 * Drives the stage's actor manager through whole frames, single passes and message dispatches, and
 * compares what its actors did, and in which order, with expected lists. Actors append a line to a
 * shared log on each pass operation, and message receivers append to a record of their own. Hooks
 * on these actors let a test attach, detach, kill or send in the middle of a walk. Ownership is
 * checked through weak pointers, so such a test first drops its own strong references. The fixture
 * base resets the stage singletons around each test, which keeps lists, queues and serials from
 * carrying over.
 */
#include "src/stage/CActManager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/VeskConsole.h"
#include "src/stage/CActEnemyBase.h"
#include "src/stage/CActMap.h"
#include "src/stage/CActObject.h"
#include "src/stage/CActPlayer.h"
#include "tests/src/stage/ActTestSupport.h"

namespace {

using acttest::CLogActor;
using Log = std::vector<std::string>;

// Actors added here get a raw pointer to the fixture's log. The base TearDown destroys the manager
// while that log still exists.
class ActManagerTest : public acttest::StageFixture {
 protected:
  // The returned pointer is a second strong reference beside the list's. A test that expects an
  // actor to die must reset it, or ignore the return value as the plain Add("b") calls do.
  std::shared_ptr<CLogActor> Add(const std::string& name) {
    auto actor = std::make_shared<CLogActor>(&log_, name);
    Manager().AttachActor(actor);
    return actor;
  }
  // The log of one whole frame as the in-game state runs it.
  Log Frame() {
    // Clearing first limits the result to this frame, so a test can call Frame() twice and compare
    // each frame by itself.
    log_.clear();
    Manager().Update();
    Manager().AfterCollisionPass();
    Manager().Draw();
    return log_;
  }
  Log log_;
};

// A pass finishes the whole list before the next one starts: with a and b, both "pre" entries come
// before the first "upd". Update() alone covers pre, upd and post.
TEST_F(ActManagerTest, RunsEachPassOverTheListInOrder) {
  Add("a");
  Add("b");
  EXPECT_EQ(Frame(), (Log{"pre a", "pre b", "upd a", "upd b", "post a", "post b", "after a", "after b", "draw a",
                          "draw b"}));
}

// Suspension of a also silences its successor, although a-next carries no flag itself. Of the four
// actors only c is left to run.
TEST_F(ActManagerTest, SkipsInactiveAndSuspendedActorsAndTheirSuccessors) {
  auto a = Add("a");
  auto b = Add("b");
  auto c = Add("c");
  a->SetSuspended(true);
  a->SetNextTask(std::make_shared<CLogActor>(&log_, "a-next"));
  b->SetActive(false);
  log_.clear();
  Manager().UpdatePass();
  EXPECT_EQ(log_, (Log{"upd c"}));
}

// Kill() only marks the actor. The sweep at the start of the next Update() removes it, so a still
// gets its post, after and draw calls in the frame that killed it.
TEST_F(ActManagerTest, AKilledActorRunsToTheEndOfItsFrameAndIsGoneFromTheNext) {
  auto a = Add("a");
  Add("b");
  a->onUpdate = [](CLogActor& self) { self.Kill(); };
  std::weak_ptr<CLogActor> watch = a;
  // From here the list holds the only strong reference, so the weak pointer expires exactly when
  // the sweep lets go.
  a.reset();
  EXPECT_EQ(Frame(), (Log{"pre a", "pre b", "upd a", "upd b", "post a", "post b", "after a", "after b", "draw a",
                          "draw b"}));
  // Still 2 after the first frame, because nothing has swept since the kill. The second Frame()
  // brings it down to 1.
  EXPECT_EQ(Manager().GetActorCount(), 2u);
  EXPECT_EQ(Frame(), (Log{"pre b", "upd b", "post b", "after b", "draw b"}));
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(Manager().GetActorCount(), 1u);
}

TEST_F(ActManagerTest, ASuccessorRunsWithItsPredecessorThenTakesItsPlaceAtTheEnd) {
  auto a = Add("a");
  Add("b");
  auto next = std::make_shared<CLogActor>(&log_, "n");
  next->SetSuspended(true);  // its own flags are not looked at while it rides along
  a->SetNextTask(next);
  log_.clear();
  Manager().UpdatePass();
  EXPECT_EQ(log_, (Log{"upd a", "upd n", "upd b"}));

  next->SetSuspended(false);
  // The sweep turns the list from a, b into b, n: the successor is appended, not put into the slot
  // of a. It must be unsuspended by now, since as a listed actor its own flags count.
  a->Kill();
  log_.clear();
  Manager().Update();
  // No frame passes without the successor, and it now sits at the end of the list.
  EXPECT_EQ(log_, (Log{"pre b", "pre n", "upd b", "upd n", "post b", "post n"}));
  // The test still holds a, so the dead actor can be inspected: the handover has cleared its
  // successor link and its listed flag.
  EXPECT_FALSE(a->GetNextTask());
  EXPECT_EQ(a->GetFlags() & ITask::kFlagListed, 0u);
  EXPECT_NE(next->GetFlags() & ITask::kFlagListed, 0u);
}

// The chain is a, n, z with the first two killed. Sweeping a appends n, the same sweep reaches n
// and appends z, and z then runs in that very Update(). Stopping at the old end of the list would
// leave n for another frame.
TEST_F(ActManagerTest, AKilledSuccessorIsSweptInTheSameSweep) {
  auto a = Add("a");
  auto next = std::make_shared<CLogActor>(&log_, "n");
  auto last = std::make_shared<CLogActor>(&log_, "z");
  next->SetNextTask(last);
  a->SetNextTask(next);
  a->Kill();
  next->Kill();
  log_.clear();
  Manager().Update();
  EXPECT_EQ(log_, (Log{"pre z", "upd z", "post z"}));
  EXPECT_EQ(Manager().GetActorCount(), 1u);
}

TEST_F(ActManagerTest, ANonActorSuccessorIsNeitherRunNorListed) {
  // Derives from ITask directly and not from CActBase, so it can be linked as a successor but is
  // no actor.
  class CPlainTask : public ITask {
   public:
    CPlainTask() : ITask(5) {}
    void Update() override { ++updates; }
    int updates = 0;
  };
  auto a = Add("a");
  auto plain = std::make_shared<CPlainTask>();
  a->SetNextTask(plain);
  Manager().UpdatePass();
  EXPECT_EQ(plain->updates, 0);
  // With no actor to take over, sweeping a leaves the list empty instead of listing the plain
  // task.
  a->Kill();
  Manager().RemoveKilled();
  EXPECT_FALSE(Manager().HasActors());
  EXPECT_EQ(plain->updates, 0);
}

// While a runs, it detaches b, which the walk has not reached, and then itself. The walk must skip
// b, go on to c, and keep a alive until its hook has returned.
TEST_F(ActManagerTest, ActorsRemovedDuringAPassAreSkippedAndStayAliveUntilItEnds) {
  auto a = Add("a");
  auto b = Add("b");
  Add("c");
  std::weak_ptr<CLogActor> watchA = a;
  std::weak_ptr<CLogActor> watchB = b;
  a->onUpdate = [this, &watchA, &watchB](CLogActor& self) {
    Manager().Detach(watchB.lock());
    // The pointer from lock() dies at the end of this statement. The next line still uses the
    // actor, so the manager has to hold it until the pass is over.
    Manager().Detach(watchA.lock());  // itself: the list held the last reference
    log_.push_back(std::string("still here ") + self.Name());
  };
  a.reset();
  b.reset();
  log_.clear();
  Manager().UpdatePass();
  EXPECT_EQ(log_, (Log{"upd a", "still here a", "upd c"}));
  EXPECT_TRUE(watchA.expired());
  EXPECT_TRUE(watchB.expired());
  EXPECT_EQ(Manager().GetActorCount(), 1u);
}

// The walk reaches entries appended behind it: a adds shot, and shot adds spark in the same update
// pass. Neither logs "pre", because that pass was already over, but both take part in post, after
// and draw.
TEST_F(ActManagerTest, ActorsAppendedDuringAPassRunInTheSamePass) {
  auto a = Add("a");
  Add("b");
  a->onUpdate = [this](CLogActor& self) {
    self.onUpdate = nullptr;
    auto shot = std::make_shared<CLogActor>(&log_, "shot");
    shot->onUpdate = [this](CLogActor&) { Manager().AttachActor(std::make_shared<CLogActor>(&log_, "spark")); };
    Manager().AttachActor(shot);
  };
  EXPECT_EQ(Frame(), (Log{"pre a", "pre b", "upd a", "upd b", "upd shot", "upd spark", "post a", "post b", "post shot",
                          "post spark", "after a", "after b", "after shot", "after spark", "draw a", "draw b",
                          "draw shot", "draw spark"}));
}

TEST_F(ActManagerTest, DetachAllEmptiesTheListAndTheQueue) {
  auto a = Add("a");
  // Attaching does not filter duplicates, so one actor can fill two entries. DetachAll must clear
  // both as well as the waiting message.
  Manager().AttachActor(a);  // listed twice
  EXPECT_EQ(Manager().GetActorCount(), 2u);
  Manager().SendInt(3, 1);
  Manager().DetachAll();
  EXPECT_FALSE(Manager().HasActors());
  EXPECT_TRUE(Manager().GetQueuedMessages().empty());
  EXPECT_EQ(a->GetFlags() & ITask::kFlagListed, 0u);
}

// Both actors have task id 0, so Find(0) returns the one listed first.
TEST_F(ActManagerTest, FindsAndTellsByTaskId) {
  auto a = std::make_shared<CLogActor>(&log_, "a");
  auto b = std::make_shared<CLogActor>(&log_, "b");
  Manager().AttachActor(a);
  Manager().AttachActor(b);
  EXPECT_EQ(Manager().Find(0), a);
  EXPECT_TRUE(Manager().Exists(0));
  a->Kill();
  b->Kill();
  EXPECT_FALSE(Manager().Exists(0));  // killed, no successor: gone already for Exists
  EXPECT_EQ(Manager().Find(0), a);    // but still listed until the sweep
  // A killed actor with a successor counts as existing again, since the successor will take its
  // place at the sweep.
  b->SetNextTask(std::make_shared<CLogActor>(&log_, "n"));
  EXPECT_TRUE(Manager().Exists(0));
  EXPECT_EQ(Manager().Find(77), nullptr);
}

// Task ids are all 0; serials tell actors apart: the manager's next one at an actor's first attach,
// counted afresh by each manager, kept through detaching, attaching again and a successor's takeover.
TEST_F(ActManagerTest, EachActorKeepsTheSerialOfItsFirstAttach) {
  // Never attached, so it has neither a serial nor a shared pointer to itself.
  CLogActor never(&log_, "never");
  EXPECT_EQ(never.GetSerial(), 0u);
  EXPECT_EQ(never.GetSelf(), nullptr);

  auto a = Add("a");
  auto b = Add("b");
  auto next = std::make_shared<CLogActor>(&log_, "n");
  a->SetNextTask(next);
  EXPECT_EQ(next->GetSerial(), 0u) << "a successor is not attached until it takes over";
  Manager().AttachActor(b);  // listed twice
  a->Kill();
  // The sweep attaches n here for the first time. It gets 3, after 1 for a and 2 for b, because
  // listing b a second time used up no number.
  Manager().Update();
  Manager().Detach(b);
  Manager().AttachActor(b);
  EXPECT_EQ(a->GetSerial(), 1u);
  EXPECT_EQ(b->GetSerial(), 2u);
  EXPECT_EQ(next->GetSerial(), 3u);
  EXPECT_EQ(b->GetSelf(), b);

  // The test's own reference keeps b alive across this. The next Manager() call creates a fresh
  // manager, whose count starts again.
  CActManager::DestroyInstance();
  auto c = Add("c");
  Manager().AttachActor(b);
  EXPECT_EQ(c->GetSerial(), 1u) << "a new manager counts from 1";
  EXPECT_EQ(b->GetSerial(), 2u) << "an actor moved to another manager keeps its serial";
}

// Console output goes to a temporary file so that the refusal messages can be compared, one line
// for each refused call.
TEST_F(ActManagerTest, TheUntypedFormsAreRefused) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  VeskConsole::Reset();
  VeskConsole::SetOutput(out, false);
  ASSERT_TRUE(VeskConsole::Open());
  auto a = std::make_shared<CLogActor>(&log_, "a");
  std::weak_ptr<CLogActor> watch = a;
  Manager().Attach(std::move(a));
  EXPECT_TRUE(watch.expired());  // released, not listed
  EXPECT_FALSE(Manager().HasActors());
  Add("b");
  // An actor with id 0 is listed at this point, so the null comes from the refusal and not from a
  // failed search.
  EXPECT_EQ(Manager().GetTask(0), nullptr);

  std::string printed(4096, '\0');
  // Repositioning is required between writing and reading on one stream. The buffer is then cut to
  // the bytes actually read.
  std::rewind(out);
  printed.resize(std::fread(printed.data(), 1, printed.size(), out));
  VeskConsole::Reset();
  std::fclose(out);
  EXPECT_EQ(printed, u8"[src\\CActManager]CActManager::Attach:この関数は使用してはいけません。\n"
                     u8"[src\\CActManager]CActManager::GetTask:この関数は使用してはいけません。\n");
}

TEST_F(ActManagerTest, DestroyingTheManagerReleasesEveryActorBeforeTheTeardown) {
  auto kept = Add("kept");
  std::weak_ptr<CLogActor> dropped = Add("dropped");
  bool droppedGoneAtTeardown = false;
  // The callback runs inside DestroyInstance() and records whether the list's last reference was
  // already gone by then.
  CActManager::SetTeardown([&] { droppedGoneAtTeardown = dropped.expired(); });
  CActManager::DestroyInstance();
  EXPECT_TRUE(droppedGoneAtTeardown);
  EXPECT_EQ(kept->GetFlags() & ITask::kFlagListed, 0u);
  // Asked through HasInstance(), because Manager() would create a new instance.
  EXPECT_FALSE(CActManager::HasInstance());
}

// Messages.

struct stReceived {
  // One list for all receivers of a test, so the order between different actors can be compared
  // too.
  std::vector<std::string> calls;
};

// The base handler runs first, so mode and speed are stored as usual. The call is recorded before
// the hook runs, which puts anything the hook sets off later in the list.
class CRecordingObject : public CActObject {
 public:
  explicit CRecordingObject(stReceived* out) : out_(out) {}
  void ReceiveInt(int32_t value) override {
    CActObject::ReceiveInt(value);
    out_->calls.push_back("int " + std::to_string(GetId()) + ":" + std::to_string(value));
    if (onInt) onInt(value);
  }
  void ReceiveFloat(float value) override {
    CActObject::ReceiveFloat(value);
    out_->calls.push_back("float " + std::to_string(GetId()) + ":" + std::to_string(value));
  }
  std::function<void(int32_t)> onInt;

 private:
  stReceived* out_;
};

class CRecordingEnemy : public CActEnemyBase {
 public:
  explicit CRecordingEnemy(stReceived* out) : out_(out) {}
  void ReceiveInt(int32_t value) override {
    CActEnemyBase::ReceiveInt(value);
    out_->calls.push_back("enemy int " + std::to_string(value));
  }
  void ReceiveFloat(float value) override {
    CActEnemyBase::ReceiveFloat(value);
    out_->calls.push_back("enemy float " + std::to_string(value));
  }

 private:
  stReceived* out_;
};

// Sets kind and id but does not attach. The kind is independent of T, so a CRecordingObject can
// pose as an enemy, a map chip or a bullet.
template <class T>
std::shared_ptr<T> Placed(stReceived* out, int32_t kind, int32_t id) {
  auto actor = std::make_shared<T>(out);
  actor->SetKind(kind);
  actor->SetId(id);
  return actor;
}

TEST_F(ActManagerTest, MessagesArriveAtTheStartOfTheNextFrameInTheOrderSent) {
  stReceived got;
  Manager().AttachActor(Placed<CRecordingObject>(&got, kActorObject, 150));
  Manager().SendInt(150, 1);
  Manager().SendInt(150, 2);
  EXPECT_TRUE(got.calls.empty());
  ASSERT_EQ(Manager().GetQueuedMessages().size(), 2u);
  EXPECT_EQ(Manager().GetQueuedMessages()[0].flags, CActManager::kMessageInt);

  // Delivered before anything moves.
  auto mover = std::make_shared<CLogActor>(&log_, "m");
  // Logs how many messages had arrived when the mover updates. "seen 2" shows that delivery was
  // complete before the update pass.
  mover->onUpdate = [&got, this](CLogActor&) { log_.push_back("seen " + std::to_string(got.calls.size())); };
  Manager().AttachActor(mover);
  Manager().Update();
  EXPECT_EQ(got.calls, (std::vector<std::string>{"int 150:1", "int 150:2"}));
  EXPECT_EQ(log_, (Log{"pre m", "upd m", "seen 2", "post m"}));
  EXPECT_TRUE(Manager().GetQueuedMessages().empty());
}

TEST_F(ActManagerTest, OnlyObjectsAndEnemiesReceiveWhatTheMessageMeans) {
  struct Case {
    const char* name;
    int32_t kind;
    void (*send)(CActManager&);
    int32_t mode;  // what the receiver holds afterwards
    float speed;
  };
  const Case cases[] = {
      {"object int only", kActorObject, [](CActManager& m) { m.SendInt(9, 4); }, 4, 0.0f},
      {"object float only", kActorObject, [](CActManager& m) { m.SendFloat(9, 2.5f); }, 0, 2.5f},
      {"object both", kActorObject, [](CActManager& m) { m.SendIntFloat(9, 3, 1.5f); }, 3, 1.5f},
      {"enemy int only", kActorEnemy, [](CActManager& m) { m.SendInt(9, 4); }, 4, 0.0f},
      {"enemy float only", kActorEnemy, [](CActManager& m) { m.SendFloat(9, -2.0f); }, 0, -2.0f},
      {"enemy both", kActorEnemy, [](CActManager& m) { m.SendIntFloat(9, 5, 0.25f); }, 5, 0.25f},
      {"a map chip", kActorMap, [](CActManager& m) { m.SendIntFloat(9, 5, 0.25f); }, 0, 0.0f},
      {"a player", kActorPlayer, [](CActManager& m) { m.SendIntFloat(9, 5, 0.25f); }, 0, 0.0f},
      {"a bullet", kActorBullet, [](CActManager& m) { m.SendIntFloat(9, 5, 0.25f); }, 0, 0.0f},
      {"another id", kActorObject, [](CActManager& m) { m.SendIntFloat(10, 5, 0.25f); }, 0, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh manager for each row; otherwise the previous row's receiver, also id 9, would still
    // be listed.
    acttest::ResetStage();
    stReceived got;
    auto object = Placed<CRecordingObject>(&got, c.kind, 9);
    Manager().AttachActor(object);
    c.send(Manager());
    Manager().DispatchMessages();
    // The class is the same in each row, so only kind and id decide. Refused rows must leave both
    // values at zero.
    EXPECT_EQ(object->GetMode(), c.mode);
    EXPECT_EQ(object->GetSpeed(), c.speed);
  }
}

TEST_F(ActManagerTest, BothValuesArriveFloatFirstAndEnemiesHearThemToo) {
  stReceived got;
  Manager().AttachActor(Placed<CRecordingEnemy>(&got, kActorEnemy, 101));
  Manager().SendIntFloat(101, 7, 0.5f);
  Manager().DispatchMessages();
  EXPECT_EQ(got.calls, (std::vector<std::string>{"enemy float 0.500000", "enemy int 7"}));
}

// Messages form the outer loop and the list the inner one: 201 hears first because its message was
// sent first, although a 200 is listed before it.
TEST_F(ActManagerTest, EveryActorWithTheIdReceivesInListOrder) {
  stReceived got;
  Manager().AttachActor(Placed<CRecordingObject>(&got, kActorObject, 200));
  Manager().AttachActor(Placed<CRecordingObject>(&got, kActorObject, 201));
  auto second = Placed<CRecordingObject>(&got, kActorObject, 200);
  Manager().AttachActor(second);
  Manager().SendInt(201, 1);
  Manager().SendInt(200, 2);
  Manager().DispatchMessages();
  EXPECT_EQ(got.calls, (std::vector<std::string>{"int 201:1", "int 200:2", "int 200:2"}));
  EXPECT_EQ(second->GetMode(), 2);
}

// The queue may grow while it is being delivered: 140 hears 1 and sends 2 to 141, which arrives
// before the call returns.
TEST_F(ActManagerTest, AMessageSentDuringDeliveryArrivesInTheSameCall) {
  stReceived got;
  auto a = Placed<CRecordingObject>(&got, kActorObject, 140);
  auto b = Placed<CRecordingObject>(&got, kActorObject, 141);
  a->onInt = [this](int32_t value) { Manager().SendInt(141, value + 1); };
  Manager().AttachActor(a);
  Manager().AttachActor(b);
  Manager().SendInt(140, 1);
  Manager().DispatchMessages();
  EXPECT_EQ(got.calls, (std::vector<std::string>{"int 140:1", "int 141:2"}));
  EXPECT_TRUE(Manager().GetQueuedMessages().empty());
}

TEST_F(ActManagerTest, ReceiversThatAttachOrDetachDuringDeliveryAreHandledAsInAWalk) {
  stReceived got;
  auto first = Placed<CRecordingObject>(&got, kActorObject, 160);
  auto doomed = Placed<CRecordingObject>(&got, kActorObject, 160);
  std::weak_ptr<CRecordingObject> watch = doomed;
  first->onInt = [this, &got, &watch](int32_t value) {
    // Only the first message changes the list; without this check the second would attach yet
    // another receiver.
    if (value != 1) return;
    Manager().Detach(watch.lock());  // listed after the sender: it must not hear this message
    auto born = Placed<CRecordingObject>(&got, kActorObject, 160);
    Manager().AttachActor(born);  // appended: reached like a walk would
  };
  Manager().AttachActor(first);
  Manager().AttachActor(doomed);
  doomed.reset();
  Manager().SendInt(160, 1);
  Manager().SendInt(160, 2);
  Manager().DispatchMessages();
  // Message 1 reaches first and then born, which was appended during the walk. Message 2 reaches
  // the same two, and doomed hears neither.
  EXPECT_EQ(got.calls, (std::vector<std::string>{"int 160:1", "int 160:1", "int 160:2", "int 160:2"}));
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(Manager().GetActorCount(), 2u);
}

// Each delivery queues exactly one more message, so without a limit the dispatch would never
// return. At the limit the remaining message is dropped, not kept for the next call.
TEST_F(ActManagerTest, EndlessSelfSendingIsCutOffAndTheFrameGoesOn) {
  stReceived got;
  auto echo = Placed<CRecordingObject>(&got, kActorObject, 170);
  int heard = 0;
  echo->onInt = [this, &heard](int32_t) {
    ++heard;
    Manager().SendInt(170, 0);
  };
  Manager().AttachActor(echo);
  Manager().SendInt(170, 0);
  Manager().DispatchMessages();
  EXPECT_EQ(heard, static_cast<int>(CActManager::kMaxDeliveriesPerDispatch));
  EXPECT_TRUE(Manager().GetQueuedMessages().empty());
  Manager().DispatchMessages();  // nothing left over for the next frame
  EXPECT_EQ(heard, static_cast<int>(CActManager::kMaxDeliveriesPerDispatch));
}

// The inner call must return without delivering. If it worked through the queue itself, the first
// actor would hear 2 before the second had heard 1.
TEST_F(ActManagerTest, ADispatchFromInsideADeliveryLeavesTheWorkToTheRunningOne) {
  stReceived got;
  auto a = Placed<CRecordingObject>(&got, kActorObject, 180);
  a->onInt = [this](int32_t value) {
    if (value == 1) Manager().SendInt(180, 2);
    Manager().DispatchMessages();
  };
  Manager().AttachActor(a);
  Manager().AttachActor(Placed<CRecordingObject>(&got, kActorObject, 180));
  Manager().SendInt(180, 1);
  Manager().DispatchMessages();
  EXPECT_EQ(got.calls, (std::vector<std::string>{"int 180:1", "int 180:1", "int 180:2", "int 180:2"}));
}

// A message without a receiver leaves the queue all the same, so it cannot reach an actor attached
// later.
TEST_F(ActManagerTest, AMessageToNobodyIsDroppedSilently) {
  Manager().SendFloat(999, 1.0f);
  Manager().DispatchMessages();
  EXPECT_TRUE(Manager().GetQueuedMessages().empty());
}

}  // namespace
