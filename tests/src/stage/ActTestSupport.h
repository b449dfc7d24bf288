#pragma once
// Shared by the actor tests: a fixture that gives every test fresh stage singletons and seams, and an actor
// that writes what it is asked to do into a shared log.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "src/shell/CBGMManager.h"
#include "src/stage/CActBase.h"
#include "src/stage/CActEnemyBase.h"
#include "src/stage/CActEnemyFactory.h"
#include "src/stage/CActManager.h"
#include "src/stage/CActMapFactory.h"
#include "src/stage/CActObject.h"
#include "src/stage/CActObjectFactory.h"
#include "src/stage/CActPlayerFactory.h"
#include "src/stage/CCameraObject.h"
#include "src/stage/CDrawRequestQueue.h"
#include "src/stage/CIngameConstant.h"
#include "src/stage/CPlayerMonitor.h"

namespace acttest {

inline const stMusicModuleExports* NoMusicModule() { return nullptr; }

inline void ResetStage() {
  CActManager::DestroyInstance();
  CActManager::SetTeardown(nullptr);
  CPlayerMonitor::DestroyInstance();
  CIngameConstant::DestroyInstance();
  CDrawRequestQueue::DestroyInstance();
  CActEnemyFactory::Entries().Clear();
  CActObjectFactory::Entries().Clear();
  CActMapFactory::Entries().Clear();
  CActPlayerFactory::Entries().Clear();
  CCameraObject::DestroyInstance();  // the stage builder makes it
  CBGMManager::DestroyInstance();
}

class StageFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetStage();
    CBGMManager::SetModuleLoader(&NoMusicModule);  // music stays silent and touches no device
  }
  void TearDown() override {
    ResetStage();
    CBGMManager::SetModuleLoader(nullptr);
  }
  static CActManager& Manager() { return *CActManager::GetInstance(); }
};

// Writes "<op> <name>" into the log for every pass operation; a hook per operation lets a test act in the
// middle of a pass.
class CLogActor : public CActBase {
 public:
  CLogActor(std::vector<std::string>* log, std::string name) : log_(log), name_(std::move(name)) {}
  void Update() override { Note("upd", onUpdate); }
  void PreUpdate() override { Note("pre", nullptr); }
  void PostUpdate() override { Note("post", nullptr); }
  void Draw() override { Note("draw", nullptr); }
  void AfterCollision() override { Note("after", nullptr); }
  const std::string& Name() const { return name_; }

  std::function<void(CLogActor&)> onUpdate;

 private:
  void Note(const char* op, const std::function<void(CLogActor&)>& hook) {
    if (log_) log_->push_back(std::string(op) + " " + name_);
    if (hook) hook(*this);
  }
  std::vector<std::string>* log_;
  std::string name_;
};

// What a factory handed a placed actor, in the order it arrived, and where the actor stood at its Setup.
struct stPlaced {
  std::string family;
  int32_t id = 0;
  float x = 0.0f, y = 0.0f;  // at Setup
  int32_t mode = 0, int1 = 0, int2 = 0;
  float speed = 0.0f, float2 = 0.0f;
  int32_t int3 = 0;
  std::vector<std::string> calls;
};

// An object (Base = CActObject) or enemy (Base = CActEnemyBase) that writes down what its factory sets; at
// Setup the record is complete and goes to the shared list.
template <class Base>
class CPlacedRecorder : public Base {
 public:
  CPlacedRecorder(std::vector<stPlaced>* out, std::string family) : out_(out) { record_.family = std::move(family); }
  void ReceiveFloat(float value) override {
    Base::ReceiveFloat(value);
    record_.speed = value;
    record_.calls.push_back("speed");
  }
  void ReceiveInt(int32_t value) override {
    Base::ReceiveInt(value);
    record_.mode = value;
    record_.calls.push_back("mode");
  }
  void SetPlacementInt1(int32_t value) override {
    Base::SetPlacementInt1(value);
    record_.int1 = value;
    record_.calls.push_back("int1");
  }
  void SetPlacementInt2(int32_t value) override {
    Base::SetPlacementInt2(value);
    record_.int2 = value;
    record_.calls.push_back("int2");
  }
  void SetPlacementFloat2(float value) override {
    Base::SetPlacementFloat2(value);
    record_.float2 = value;
    record_.calls.push_back("float2");
  }
  void SetPlacementInt3(int32_t value) override {
    Base::SetPlacementInt3(value);
    record_.int3 = value;
    record_.calls.push_back("int3");
  }
  void Setup(void* param) override {
    Base::Setup(param);
    record_.id = this->GetId();
    record_.x = this->GetX();
    record_.y = this->GetY();
    record_.calls.push_back("Setup");
    if (out_) out_->push_back(record_);
  }

 private:
  std::vector<stPlaced>* out_;
  stPlaced record_;
};

using CRecordedObject = CPlacedRecorder<CActObject>;
using CRecordedEnemy = CPlacedRecorder<CActEnemyBase>;

// Entries for every enemy id of the stage data (1..139) and every object id (140..299) that make recorders.
inline void RecordPlacements(std::vector<stPlaced>* out) {
  CActEnemyFactory::Entries().RegisterRange(
      1, 139, [out]() -> std::shared_ptr<CActEnemyBase> { return std::make_shared<CRecordedEnemy>(out, "enemy"); });
  CActObjectFactory::Entries().RegisterRange(
      140, 299, [out]() -> std::shared_ptr<CActObject> { return std::make_shared<CRecordedObject>(out, "object"); });
}

}  // namespace acttest
