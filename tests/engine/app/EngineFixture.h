#pragma once
// A fresh engine on a fake clock, headless video and a recording message box, for tests of the engine's
// global facades. Restores the current directory, which the boot changes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/app/Vesk.h"
#include "platform/os/CFakeClock.h"
#include "platform/os/OsProcess.h"
#include "platform/video/headless/CHeadlessVideo.h"

class EngineFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    cwd_ = OsProcess::CurrentDirectory();
    Vesk::ResetEngineState();
    Vesk::SetClock(fake);
    Vesk::SetVideoBackend(video);
    Vesk::SetMessageBoxSink(boxes);
  }
  void TearDown() override {
    Vesk::ResetEngineState();
    Vesk::SetVideoBackend(nullptr);
    OsProcess::SetCurrentDirectory(cwd_);
  }

  // The game's settings of the window and the clock.
  static void ConfigureLikeTheGame() {
    Vesk::SetApplicationName(u"Kovelin！ ver1.2");
    Vesk::SetScreenInfo(1024, 576, true);
    Vesk::SetFrameRate(60);
    Vesk::ShowFrameRate();
    Vesk::ShowMouseCursor();
    Vesk::SetInactivePause(false);
    Vesk::SetGpuSync(false);
    Vesk::SetFrameWait(true);
    Vesk::SetUseOption(Vesk::USE_INPUT | Vesk::USE_SOUND);
    Vesk::SetAltEnterDisable(true);
  }

  std::shared_ptr<CFakeClock> fake = std::make_shared<CFakeClock>();
  std::shared_ptr<CHeadlessVideo> video = std::make_shared<CHeadlessVideo>();
  std::shared_ptr<CRecordingMessageBoxSink> boxes = std::make_shared<CRecordingMessageBoxSink>();

 private:
  std::string cwd_;
};
