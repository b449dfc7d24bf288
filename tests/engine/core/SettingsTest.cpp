/*
 * Checks the application settings through their getters and through the shared record that App
 * returns. One test takes the values present before anything is configured, another those after
 * the fixture's game setup, and the rest change a setting and read its effect.
 */
#include <gtest/gtest.h>

#include "tests/engine/app/EngineFixture.h"

namespace {

using SettingsTest = EngineFixture;

TEST_F(SettingsTest, BootValues) {
  const Vesk::stApplication& app = Vesk::App();
  EXPECT_EQ(Vesk::GetApplicationName(), u"Vesk for \"DirectX 9.0c\" - Phase 35.58 : 2007.12.01");
  EXPECT_EQ(app.clientWidth, 640);
  EXPECT_EQ(app.clientHeight, 480);
  EXPECT_FALSE(app.windowed);
  EXPECT_EQ(Vesk::GetUseOption(), 0u);
  EXPECT_FALSE(app.cursorVisible);
  EXPECT_FALSE(app.showFrameRate);
  EXPECT_TRUE(app.titleText.empty());
  EXPECT_FALSE(app.altEnterDisabled);
  EXPECT_TRUE(app.inactivePause);
  EXPECT_TRUE(Vesk::GetGpuSync());
  // Until a screen size is set the factor is 0, so a position scaled too early collapses to 0.
  EXPECT_EQ(Vesk::ScaleX(100.0f), 0.0f);
  EXPECT_EQ(Vesk::GetFrameRate(), 0u);
  EXPECT_FALSE(Vesk::FrameClock().GetFrameWait());
  EXPECT_EQ(Vesk::GetWindowHandle(), 0u);
}

TEST_F(SettingsTest, GameValues) {
  ConfigureLikeTheGame();
  const Vesk::stApplication& app = Vesk::App();
  EXPECT_EQ(Vesk::GetApplicationNameUtf8(), u8"Kovelin！ ver1.2");
  EXPECT_EQ(Vesk::GetUseOption(), 3u);
  EXPECT_TRUE(app.cursorVisible);
  EXPECT_TRUE(app.showFrameRate);
  EXPECT_TRUE(app.altEnterDisabled);
  EXPECT_FALSE(app.inactivePause);
  EXPECT_FALSE(Vesk::GetGpuSync());
  EXPECT_EQ(Vesk::GetFrameRate(), 60u);
  EXPECT_TRUE(Vesk::FrameClock().GetFrameWait());
  // The screen size also sets the virtual screen, with factors 1.
  EXPECT_EQ(Vesk::ScaleX(100.0f), 100.0f);
  EXPECT_EQ(Vesk::ScaleY(50.0f), 50.0f);
}

TEST_F(SettingsTest, GetScreenInfoFillsOnlyTheOutputsGiven) {
  Vesk::SetScreenInfo(1024, 576, true);
  // Start values that differ from the sizes set above, so an output left unfilled shows up.
  int w = -1;
  int h = -1;
  bool windowed = false;
  Vesk::GetScreenInfo(&w, nullptr, nullptr);
  EXPECT_EQ(w, 1024);
  Vesk::GetScreenInfo(nullptr, &h, nullptr);
  EXPECT_EQ(h, 576);
  Vesk::GetScreenInfo(nullptr, nullptr, &windowed);
  EXPECT_TRUE(windowed);
  Vesk::GetScreenInfo(nullptr, nullptr, nullptr);
}

TEST_F(SettingsTest, VirtualScreenScales) {
  Vesk::SetVirtualScreen(1024, 576, 512, 144);
  // 1024 / 512 = 2, so 10 becomes 20; down the screen 576 / 144 = 4, so 10 becomes 40.
  EXPECT_FLOAT_EQ(Vesk::ScaleX(10.0f), 20.0f);
  EXPECT_FLOAT_EQ(Vesk::ScaleY(10.0f), 40.0f);
  Vesk::SetVirtualScreen(1024, 576, 0, -3);  // no virtual size: no scale rather than an infinite one
  EXPECT_EQ(Vesk::ScaleX(10.0f), 0.0f);
  EXPECT_EQ(Vesk::ScaleY(10.0f), 0.0f);
}

TEST_F(SettingsTest, TitleTextAndNameAcceptNone) {
  Vesk::SetTitleText(u"ホスト");
  EXPECT_EQ(Vesk::App().titleText, u"ホスト");
  Vesk::SetTitleText(nullptr);
  EXPECT_TRUE(Vesk::App().titleText.empty());
  Vesk::SetApplicationName(u"A");
  // Null means different things to the two setters: it clears the title text but leaves the
  // application name as it was.
  Vesk::SetApplicationName(nullptr);
  EXPECT_EQ(Vesk::GetApplicationName(), u"A");
}

TEST_F(SettingsTest, ProgramFolderBecomesTheCurrentDirectoryAgain) {
  Vesk::App().programFolder = "/";
  ASSERT_TRUE(Vesk::SetCurrentDirectoryToProgram());
  EXPECT_EQ(OsProcess::CurrentDirectory(), "/");
  // A folder that does not exist gives false, so a caller has to look at the result.
  Vesk::App().programFolder = "/no/such/folder/kv";
  EXPECT_FALSE(Vesk::SetCurrentDirectoryToProgram());
}

}  // namespace
