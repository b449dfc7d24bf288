#pragma once
// Shared by the actor tests: a fixture that gives every test fresh stage singletons and seams, and an actor
// that writes what it is asked to do into a shared log.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/CBGMManager.h"
#include "stage/CActBase.h"
#include "stage/CActEnemyFactory.h"
#include "stage/CActManager.h"
#include "stage/CActMapFactory.h"
#include "stage/CActObjectFactory.h"
#include "stage/CActPlayerFactory.h"
#include "stage/CCameraObject.h"
#include "stage/CDrawRequestQueue.h"
#include "stage/CIngameConstant.h"
#include "stage/CPlayerMonitor.h"

namespace acttest {

inline const stMusicModuleExports* NoMusicModule() { return nullptr; }

inline void ResetStage() {
  CActManager::DestroyInstance();
  CActManager::SetTeardown(nullptr);
  CPlayerMonitor::DestroyInstance();
  CIngameConstant::DestroyInstance();
  CDrawRequestQueue::DestroyInstance();
  CActEnemyFactory::SetCreator(nullptr);
  CActObjectFactory::SetCreator(nullptr);
  CActMapFactory::SetCreator(nullptr);
  CActPlayerFactory::SetCreator(nullptr);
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

}  // namespace acttest
