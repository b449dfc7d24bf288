#pragma once
// The first-boot scene (scene 1): runs instead of the title when no global save was read. A welcome panel
// waits for any button on any device, then the key configuration opens for player 1; when it closes the
// first-boot mark is cleared, the global save is written and the update confirmation follows.
#include <cstdint>

#include "src/scenes/CKeyConfigManager.h"
#include "src/shell/ITask.h"

class CFirstBootTask : public ITask {
 public:
  enum ePhase : int32_t { kWelcome = 0, kWelcomeFadeOut = 1, kKeyConfig = 2 };
  static constexpr int32_t kFadeOutFrames = 20;

  explicit CFirstBootTask(int32_t id = 0) : ITask(id) {}

  void Update() override;
  void Init() override;
  void Draw() override;

  int32_t GetPhase() const { return phase_; }
  int32_t GetCounter() const { return counter_; }
  const CKeyConfigManager& GetKeyConfig() const { return keyConfig_; }
  // 0, or the errno of the global save's write when the key configuration closed.
  int GetSaveError() const { return saveError_; }

 private:
  void DrawWelcome();

  int32_t phase_ = kWelcome;
  int32_t counter_ = 0;
  CKeyConfigManager keyConfig_;
  bool closed_ = false;
  int saveError_ = 0;
};

// Puts the first-boot scene into the main task manager's scene table; its task is made at most once per
// registration (once per run).
void RegisterFirstBootScene();
