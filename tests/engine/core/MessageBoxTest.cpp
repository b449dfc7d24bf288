/*
 * Follows a message box from the formatting call to the sink that shows it. The first tests read
 * back what the fixture's sink recorded, the next swaps in a sink of its own to look at the device
 * during the call, and the last calls the system sink directly with a temporary file as its
 * stream.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "EngineFixture.h"
#include "engine/graphics/Vesk3D.h"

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
  // Of the 3000 bytes the first 1023 arrive and the rest is dropped.
  EXPECT_EQ(boxes->Boxes()[0].text, std::string(1023, 'x'));
}

// Records whether the device was in dialog-box mode while the box was up.
class CModeProbe : public IMessageBoxSink {
 public:
  bool modeDuringBox = false;
  void Show(uint32_t, const std::string&, const std::string&) override { modeDuringBox = Vesk3D::GetDialogBoxMode(); }
};

TEST_F(MessageBoxTest, DeviceIsInDialogBoxModeWhileTheBoxIsUp) {
  auto probe = std::make_shared<CModeProbe>();
  Vesk::SetMessageBoxSink(probe);
  ASSERT_TRUE(Vesk3D::Initialize());
  ASSERT_TRUE(Vesk3D::CreateDevice(1, false));
  Vesk::MessageBox(MB_ICONERROR, "ERROR", "x");
  EXPECT_TRUE(probe->modeDuringBox);
  // Off again once MessageBox returns, which is why the probe has to take its reading inside Show.
  EXPECT_FALSE(Vesk3D::GetDialogBoxMode());
  Vesk3D::Finalize();
}

TEST_F(MessageBoxTest, WithoutADisplayTheSystemSinkWritesUtf8ToTheFallbackStream) {
  FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  CSystemMessageBoxSink sink(video.get(), out);
  sink.Show(MB_ICONERROR, "ERROR", "２重起動は許可されてません");
  sink.Show(MB_OK, "Vesk3D", "DLLの読み込みに失敗\n確認して下さい");
  std::rewind(out);
  char buf[512] = {};
  const size_t n = std::fread(buf, 1, sizeof(buf) - 1, out);
  std::fclose(out);
  // Caption, colon and space, text, line feed; a line feed inside the text passes through
  // unchanged.
  EXPECT_EQ(std::string(buf, n), u8"ERROR: ２重起動は許可されてません\nVesk3D: DLLの読み込みに失敗\n確認して下さい\n");
}

}  // namespace
