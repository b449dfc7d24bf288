#pragma once
// The developer's debug menu and its one task, the pack test. Nothing in play reaches them: a developer
// runs the pack test with `kovelin --pack-test FILE` (it prints the decoded file and exits).
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "src/shell/ITask.h"

// One entry of the menu tree: a label, optional start and stop actions, the first entry below it and the
// next entry beside it.
struct stDebugMenuEntry {
  const char* label;
  const char* runningLabel;  // shown while started; null: the label
  void (*start)();
  void (*stop)();
  const stDebugMenuEntry* child;
  const stDebugMenuEntry* next;
};

// The root ("トップメニュー").
const stDebugMenuEntry& DebugMenuRoot();

// Reads a MessagePack file through the engine's file system and writes its text form and a line end to
// `out`. A missing file writes nothing; a file that is not one whole MessagePack object writes a reason to
// `error` and returns false.
bool PrintPackFile(const char* name, std::ostream& out, std::ostream& error);

// The pack test: a task whose Init prints one stage file to the standard output.
class TestPack : public ITask {
 public:
  explicit TestPack(std::string file = "0_0.dsm") : ITask(0), file_(std::move(file)) {}
  void Init() override;
  bool Succeeded() const { return succeeded_; }

 private:
  std::string file_;
  bool succeeded_ = true;
};

// Creates the pack test once, in a task list of its own; StopTestPack kills and forgets it.
void StartTestPack();
void StopTestPack();
TestPack* GetTestPack();

// The developer switch: binds the program folder's pack slots, runs the pack test on `file` once and
// returns the exit code (0 printed or missing, 1 damaged).
int RunPackTestCommand(const std::string& programFolder, const std::string& file);
