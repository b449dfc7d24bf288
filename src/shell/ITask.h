#pragma once
// Base of everything the game runs once a frame: scenes, actors, effects, backgrounds, displays.
// Tasks are held by shared pointers; the list of the manager that runs them owns them.
#include <cstdint>
#include <memory>

class ITask {
 public:
  // Bit 0 of the flags belongs to the task manager; the other bits are free for derived classes.
  static constexpr uint32_t kFlagListed = 0x1;

  explicit ITask(int32_t id) : id_(id) {}
  virtual ~ITask() = default;  // the next task reference goes with it
  ITask(const ITask&) = delete;
  ITask& operator=(const ITask&) = delete;

  // Called once a frame while the task is active and not suspended. The default runs Init on the first
  // call; overrides that want their Init call it first.
  virtual void Update();
  // One-time set-up, run by the default Update before the task's first frame.
  virtual void Init() {}
  // Called once a frame between the begin and end of the frame's drawing.
  virtual void Draw() {}
  // Marks the task for removal at its manager's next sweep; it keeps running for the rest of the frame.
  virtual void Kill() { killed_ = true; }

  // The task that runs right after this one every frame and takes its place in the list once this one
  // is killed. Setting a task activates it; an empty pointer clears the link.
  std::shared_ptr<ITask> GetNextTask() const { return next_; }
  void SetNextTask(std::shared_ptr<ITask> next);

  int32_t GetId() const { return id_; }
  bool IsKilled() const { return killed_; }
  bool IsActive() const { return active_; }
  void SetActive(bool active) { active_ = active; }
  bool IsSuspended() const { return suspended_; }
  // Suspends the task and, with it, its next task.
  void SetSuspended(bool suspended) { suspended_ = suspended; }
  bool IsInitialised() const { return initialised_; }
  uint32_t GetFlags() const { return flags_; }
  // A pooled task made ready for reuse: killed, active, suspended and initialised cleared. The flags stay:
  // the listed bit is its manager's to clear.
  void ResetTaskState() {
    killed_ = false;
    active_ = false;
    suspended_ = false;
    initialised_ = false;
  }
  void SetFlags(uint32_t flags) { flags_ = flags; }

 private:
  int32_t id_;
  bool killed_ = false;
  bool active_ = false;
  bool suspended_ = false;
  bool initialised_ = false;
  std::shared_ptr<ITask> next_;
  uint32_t flags_ = 0;
};
