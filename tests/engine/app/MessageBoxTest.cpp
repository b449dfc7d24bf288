#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "engine/graphics/Vesk3D.h"
#include "platform/gpu/CGpuRecordingDevice.h"
#include "platform/gpu/soft/CSoftGpuSystem.h"
#include "tests/engine/app/EngineFixture.h"
#include "tests/engine/core/TempDir.h"

namespace {

using MessageBoxTest = EngineFixture;

TEST_F(MessageBoxTest, FormatsTheTextWithItsArguments) {
  EXPECT_EQ(Vesk::MessageBox(MB_ICONERROR, "ERROR", "%s [%d]", "ウィンドウ", 42), 0);
  ASSERT_EQ(boxes->Boxes().size(), 1u);
  EXPECT_EQ(boxes->Boxes()[0].type, MB_ICONERROR);
  EXPECT_EQ(boxes->Boxes()[0].caption, "ERROR");
  EXPECT_EQ(boxes->Boxes()[0].text, "ウィンドウ [42]");
}

TEST_F(MessageBoxTest, KeepsAtMost1023BytesOfText) {
  const std::string longText(3000, 'x');
  Vesk::MessageBox(MB_OK, "c", "%s", longText.c_str());
  ASSERT_EQ(boxes->Boxes().size(), 1u);
  EXPECT_EQ(boxes->Boxes()[0].text, std::string(1023, 'x'));
}

// The software system with its devices wrapped in a recording device.
class CRecordingSystem : public CSoftGpuSystem {
 public:
  explicit CRecordingSystem(std::shared_ptr<CGpuRecordingDevice>* made)
      : CSoftGpuSystem(stSoftGpuConfig::Default()), made_(made) {}
  GpuResult CreateDevice(uint32_t type, IGpuWindow* window, uint32_t flags, stGpuPresentParams* params,
                         std::shared_ptr<IGpuDevice>* device) override {
    std::shared_ptr<IGpuDevice> inner;
    const GpuResult r = CSoftGpuSystem::CreateDevice(type, window, flags, params, &inner);
    if (Gpu::Failed(r)) return r;
    *made_ = std::make_shared<CGpuRecordingDevice>(inner);
    *device = *made_;
    return r;
  }

 private:
  std::shared_ptr<CGpuRecordingDevice>* made_;
};

// Sees which device calls were made before the box came up.
class CCallProbe : public IMessageBoxSink {
 public:
  explicit CCallProbe(std::shared_ptr<CGpuRecordingDevice>* device) : device_(device) {}
  std::vector<std::string> callsBeforeBox;
  void Show(uint32_t, const std::string&, const std::string&) override { callsBeforeBox = (*device_)->Calls(); }

 private:
  std::shared_ptr<CGpuRecordingDevice>* device_;
};

TEST_F(MessageBoxTest, DeviceIsInDialogBoxModeWhileTheBoxIsUp) {
  std::shared_ptr<CGpuRecordingDevice> device;
  Vesk3D::SetSystemFactory([&device] { return std::make_unique<CRecordingSystem>(&device); });
  auto probe = std::make_shared<CCallProbe>(&device);
  Vesk::SetMessageBoxSink(probe);
  ASSERT_TRUE(Vesk3D::Initialize());
  ASSERT_TRUE(Vesk3D::CreateDevice(nullptr, false));
  device->ClearCalls();
  Vesk::MessageBox(MB_ICONERROR, "ERROR", "x");
  EXPECT_EQ(probe->callsBeforeBox, std::vector<std::string>{"SetDialogBoxMode 1"});
  EXPECT_EQ(device->Calls(), (std::vector<std::string>{"SetDialogBoxMode 1", "SetDialogBoxMode 0"}));
  Vesk3D::Finalize();
  Vesk3D::SetSystemFactory(nullptr);
}

// Without a display the system's text goes into the log, never to standard error, which carries the
// callers' English lines.
TEST_F(MessageBoxTest, WithoutADisplayTheSystemSinkWritesTheTextIntoTheLog) {
  CTempDir dir;
  VeskLog::Reset();
  VeskLog::SetFolder(dir.Path().string());
  ASSERT_TRUE(VeskLog::SetFileName("log.html"));
  ASSERT_TRUE(VeskLog::Open());
  std::fflush(stderr);
  const int keptStderr = dup(2);
  FILE* err = std::tmpfile();
  ASSERT_NE(err, nullptr);
  dup2(fileno(err), 2);
  CSystemMessageBoxSink sink(video.get());
  sink.Show(MB_ICONERROR, "ERROR", "２重起動は許可されてません");
  sink.Show(MB_OK, "Vesk3D", "DLLの読み込みに失敗\n確認して下さい");
  std::fflush(stderr);
  dup2(keptStderr, 2);
  close(keptStderr);
  VeskLog::Close();
  EXPECT_EQ(std::ftell(err), 0) << "nothing on standard error";
  std::fclose(err);
  const std::string log = ReadFile(dir.Path() / "log.html");
  VeskLog::Reset();
  EXPECT_NE(log.find("ERROR: ２重起動は許可されてません"), std::string::npos) << log;
  EXPECT_NE(log.find("Vesk3D: DLLの読み込みに失敗\n確認して下さい"), std::string::npos) << log;
}

}  // namespace

// The system's box is as wide as its longest line: a long line is broken at its last space within the columns, a
// word longer than a line (a path) at the column itself, and a wide character counts two columns and is never cut.
TEST(WrapBoxText, BreaksLongLinesAtSpacesAndLongWordsAtTheColumn) {
  EXPECT_EQ(WrapBoxText("short line\nkept as it is", 20), "short line\nkept as it is");
  EXPECT_EQ(WrapBoxText("one two three four five", 10), "one two\nthree four\nfive");
  EXPECT_EQ(WrapBoxText("/save/a/very/long/path/KeyMap.ini.damaged-1 moved", 16),
            "/save/a/very/lon\ng/path/KeyMap.in\ni.damaged-1\nmoved");
  // Five wide characters are ten columns.
  EXPECT_EQ(WrapBoxText(u8"セーブデータ壊れ", 10), u8"セーブデー\nタ壊れ");
  const std::string damaged =
      "/root/.local/share/Quilmore/KovelinSave/save00.dat was damaged (cut short: 100 of 236 bytes) and had no good "
      "backup: the game starts on the defaults. The damaged file was moved to "
      "/root/.local/share/Quilmore/KovelinSave/save00.dat.damaged-1.";
  const std::string wrapped = WrapBoxText(damaged);
  size_t start = 0;
  for (size_t end; (end = wrapped.find('\n', start)) != std::string::npos; start = end + 1) {
    EXPECT_LE(end - start, kBoxColumns);
  }
  EXPECT_LE(wrapped.size() - start, kBoxColumns);
  std::string joined = wrapped;
  for (char& c : joined) c = c == '\n' ? ' ' : c;
  EXPECT_EQ(joined, damaged) << "every break took a space's place";
}
