#include "src/shell/DebugMenu.h"

#include <iostream>
#include <sstream>

#include <msgpack.hpp>

#include "engine/file/VeskFile.h"
#include "src/shell/CMainTaskManager.h"

namespace {

// Stage files are small; a file that claims more than this is not one.
constexpr size_t kMaxPackFileBytes = 64u << 20;

void RequestTitle() { CMainTaskManager::CreateInstance()->RequestScene(SceneId::Title); }
void RequestNoScene() { CMainTaskManager::CreateInstance()->RequestScene(SceneId::None); }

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
  try {
    // Bounded like every reader of outside MessagePack: no container may claim more than the file holds.
    const msgpack::unpack_limit limit(size, size, size, size, size, 64);
    std::size_t offset = 0;
    msgpack::object_handle handle = msgpack::unpack(bytes.data(), bytes.size(), offset, nullptr, nullptr, limit);
    if (offset != bytes.size()) {
      error << name << ": " << (bytes.size() - offset) << " bytes after the object\n";
      return false;
    }
    out << handle.get() << '\n';
    return true;
  } catch (const std::exception& e) {
    error << name << ": not a MessagePack object (" << e.what() << ")\n";
    return false;
  }
}

void TestPack::Init() {
  std::ostringstream text;
  succeeded_ = PrintPackFile(file_.c_str(), text, std::cerr);
  std::cout << text.str() << std::flush;
}

void StartTestPack() {
  stPackTestState& s = PackTest();
  if (s.task) return;
  if (!s.tasks) s.tasks = std::make_unique<CTaskManager>();
  s.task = std::make_shared<TestPack>();
  s.tasks->AddTask(s.task);
}

void StopTestPack() {
  stPackTestState& s = PackTest();
  if (!s.task) return;
  s.task->Kill();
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
