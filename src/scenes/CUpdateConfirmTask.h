#pragma once
// The update offer (scene 2), shown at start-up when update checks are on: it waits up to three seconds for
// the version check and, when the server names a newer version, asks whether to update now. Yes starts the
// updater (which waits for this process to end) and ends the game; no, no newer version or no answer in time
// lead to the title. An updater that cannot be started, or a program folder this user cannot write, is
// reported on the panel and the game goes on to the title.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "src/shell/CChoiceCount.h"
#include "src/shell/ITask.h"

class CUpdateConfirmTask : public ITask {
 public:
  enum eState : int32_t { kWaiting = 0, kAsking = 1, kLeaving = 2, kReporting = 3, kEnding = 4 };
  enum eChoice : int32_t { kYes = 0, kNo = 1 };
  static constexpr uint32_t kWaitFrames = 180;
  static constexpr uint32_t kLeaveFrames = 60;

  // Starts a program without waiting: 0, or the errno of the failure.
  using Launcher = std::function<int(const std::string& program, const std::vector<std::string>& args)>;
  // Tests record the start instead of spawning; an empty launcher restores the real one.
  static void SetLauncher(Launcher launcher);

  explicit CUpdateConfirmTask(int32_t id = 0) : ITask(id) {}

  void Update() override;
  void Init() override;
  void Draw() override;

  int32_t GetState() const { return state_; }
  uint32_t GetCount() const { return count_; }
  int32_t GetChoice() const { return cursor_.current; }
  bool NeedsElevation() const { return needsElevation_; }
  // The reason shown in the report state (Shift-JIS), empty otherwise.
  const std::string& GetReport() const { return report_; }

 private:
  void Enter(int32_t state);
  void UpdateWaiting();
  void UpdateAsking();
  void UpdateLeaving();
  void StartUpdater();
  void DrawPanel(uint32_t color);
  void DrawText(const char* text, int x, int y, uint32_t colour);

  int32_t state_ = kWaiting;
  uint32_t count_ = 0;
  CChoiceCount cursor_;
  bool needsElevation_ = false;
  std::string report_;
};

// Puts the update offer into the main task manager's scene table.
void RegisterUpdateConfirmScene();
