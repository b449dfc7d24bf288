/*
 * Holds the debug menu as a tree of constant entries and implements its pack test, which decodes
 * one MessagePack file and prints it as text. The menu's actions start and stop the test as a task
 * in a private list, while the command line route runs the same task directly, without a list.
 * Both end in PrintPackFile, whose result the task keeps for the exit code.
 */
#include "src/shell/DebugMenu.h"

#include <iostream>
#include <sstream>

#include "engine/file/VeskFile.h"
#include "platform/os/CMsgPackReader.h"
#include "src/shell/CMainTaskManager.h"

namespace {

// Stage files are small; a file that claims more than this is not one.
constexpr size_t kMaxPackFileBytes = 64u << 20;

void RequestTitle() { CMainTaskManager::CreateInstance()->RequestScene(SceneId::Title); }
void RequestNoScene() { CMainTaskManager::CreateInstance()->RequestScene(SceneId::None); }

// Entries are defined from the deepest back to the root, since each takes the address of entries
// already declared. From the root the path is kGame, then beside it kPackTest and kDeeper1, below
// that kSecond, and beside that kDeeper2.
const stDebugMenuEntry kDeeper2{"かいそう　２こ　ふかくなる", nullptr, nullptr, nullptr, nullptr, nullptr};
const stDebugMenuEntry kSecond{"２つ目のメニュー", nullptr, nullptr, nullptr, nullptr, &kDeeper2};
const stDebugMenuEntry kDeeper1{"かいそう　１こ　ふかくなる", nullptr, nullptr, nullptr, &kSecond, nullptr};
const stDebugMenuEntry kPackTest{"パックテスト", nullptr, StartTestPack, StopTestPack, nullptr, &kDeeper1};
const stDebugMenuEntry kGame{"ゲーム起動", "ゲーム起動中", RequestTitle, RequestNoScene, nullptr, &kPackTest};
const stDebugMenuEntry kRoot{"トップメニュー", nullptr, nullptr, nullptr, &kGame, nullptr};

struct stPackTestState {
  std::shared_ptr<TestPack> task;
  std::unique_ptr<CTaskManager> tasks;
};

stPackTestState& PackTest() {
  static stPackTestState state;
  return state;
}

}  // namespace

const stDebugMenuEntry& DebugMenuRoot() { return kRoot; }

bool PrintPackFile(const char* name, std::ostream& out, std::ostream& error) {
  VeskFile::stFileData* file = VeskFile::FileOpen(name, true);
  if (!file) return true;
  const uint32_t size = VeskFile::FileGetSize(file);
  // The size is checked before the buffer is allocated, so a huge claimed size costs no memory.
  // The limit is 64 * 1048576 = 67108864 bytes, and a file of exactly that size still passes.
  if (size > kMaxPackFileBytes) {
    VeskFile::FileClose(file);
    error << name << ": " << size << " bytes is too large for a stage file\n";
    return false;
  }
  std::vector<char> bytes(size);
  const uint32_t got = size == 0 ? 0 : VeskFile::FileRead(file, size, bytes.data());
  VeskFile::FileClose(file);
  if (got != size) {
    error << name << ": read " << got << " of " << size << " bytes\n";
    return false;
  }
  // Any MessagePack file, so nesting may go deeper than the game's own formats do.
  stMsgPackLimits limits;
  limits.maxInputBytes = kMaxPackFileBytes;
  limits.maxDepth = 64;
  limits.inputName = "file";
  limits.valueName = "object";
  CMsgPackReader reader;
  if (!reader.Parse(bytes.data(), bytes.size(), limits)) {
    if (reader.Error() == CMsgPackReader::kTrailing) {
      error << name << ": " << reader.ErrorText() << '\n';
    } else {
      error << name << ": not a MessagePack object (" << reader.ErrorText() << ")\n";
    }
    return false;
  }
  // Output starts after the whole file has parsed, so a failure leaves `out` untouched.
  out << reader.Root().Text() << '\n';
  return true;
}

void TestPack::Init() {
  std::ostringstream text;
  succeeded_ = PrintPackFile(file_.c_str(), text, std::cerr);
  std::cout << text.str() << std::flush;
}

void StartTestPack() {
  stPackTestState& s = PackTest();
  // The held pointer marks the test as started; a second start before a stop does nothing. The
  // list outlives a stop and is used again.
  if (s.task) return;
  if (!s.tasks) s.tasks = std::make_unique<CTaskManager>();
  s.task = std::make_shared<TestPack>();
  s.tasks->AddTask(s.task);
}

void StopTestPack() {
  stPackTestState& s = PackTest();
  if (!s.task) return;
  s.task->Kill();
  // The list still holds its own reference, which goes when a sweep finds the task killed.
  s.task.reset();
}

TestPack* GetTestPack() { return PackTest().task.get(); }

int RunPackTestCommand(const std::string& programFolder, const std::string& file) {
  if (!VeskFile::Initialize(programFolder.c_str())) {
    std::cerr << u8"kovelin: cannot use the program folder " << programFolder << '\n';
    return 1;
  }
  VeskFile::SetPackFile(0, "data2", "data2.bin");
  VeskFile::SetPackFile(1, "data", "data.bin");
  std::string found;
  // PrintPackFile takes an absent file as success, so the lookup comes first and gives a missing
  // name exit code 1.
  if (!VeskFile::GetFilePath(&found, file.c_str())) {
    std::cerr << u8"kovelin: " << file << u8" is in none of the data folders or archives\n";
    VeskFile::Finalize();
    return 1;
  }
  TestPack task(file);
  task.Update();  // runs Init once
  VeskFile::Finalize();
  return task.Succeeded() ? 0 : 1;
}
