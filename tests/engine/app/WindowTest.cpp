#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/VeskIme.h"
#include "engine/core/VeskRunStatus.h"
#include "engine/dialog/CDialog.h"
#include "engine/dialog/CDialogEditBox.h"
#include "engine/dialog/CDialogManager.h"
#include "engine/dialog/CMetricDialogFont.h"
#include "engine/dialog/CRecordingDialogRenderer.h"
#include "engine/dialog/VeskDialog.h"
#include "engine/graphics/Vesk3D.h"
#include "engine/input/VeskInput.h"
#include "platform/input/scripted/CScriptedInputProvider.h"
#include "tests/engine/app/EngineFixture.h"

namespace {

constexpr uint64_t kSecond = 1000000000ull;

class WindowTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    ConfigureLikeTheGame();
    Vesk::SetUserMessageProc([this](uint32_t msg, uintptr_t w, intptr_t l) {
      seen.push_back({msg, w, l});
      return true;
    });
    ASSERT_TRUE(Vesk::RegisterWindowClass());
    ASSERT_TRUE(Vesk::CreateMainWindow());
    Vesk::FrameClock().Restart();
    Vesk::ArmKeepAwake();
    ASSERT_TRUE(Vesk::Run(false));  // takes the activation of the new window
    seen.clear();
  }

  std::vector<uint32_t> SeenMessages() const {
    std::vector<uint32_t> out;
    for (const auto& m : seen) out.push_back(m.msg);
    return out;
  }

  std::vector<stWindowMessage> seen;
};

TEST_F(WindowTest, CreatesTheWindowFromTheSettings) {
  EXPECT_TRUE(video->HasWindow());
  EXPECT_NE(Vesk::GetWindowHandle(), 0u);
  EXPECT_EQ(video->Desc().titleUtf8, u8"Kovelin！ ver1.2");
  EXPECT_EQ(video->Desc().clientWidth, 1024);
  EXPECT_EQ(video->Desc().clientHeight, 576);
  EXPECT_TRUE(video->Desc().windowed);
  EXPECT_TRUE(video->CursorVisible());
  EXPECT_EQ(video->Desc().iconWidth, 32);  // the built-in title-bar icon
  EXPECT_EQ(video->Desc().iconArgb.size(), 32u * 32u);
  EXPECT_TRUE(Vesk::IsApplicationActive());
}

TEST_F(WindowTest, QueuedKeyDownsReachTheHookOnePerFrame) {
  for (uintptr_t vk : {uintptr_t{'A'}, uintptr_t{'B'}, uintptr_t{VK_SPACE}}) video->PostEvent({WM_KEYDOWN, vk, 1});
  std::vector<uintptr_t> keys;
  for (int frame = 0; frame < 4; ++frame) {
    seen.clear();
    ASSERT_TRUE(Vesk::Run(false));
    ASSERT_LE(seen.size(), 1u);
    if (!seen.empty()) keys.push_back(seen[0].wparam);
  }
  EXPECT_EQ(keys, (std::vector<uintptr_t>{'A', 'B', VK_SPACE}));
  EXPECT_EQ(Vesk::GetFramesRun(), 5u);
}

// A talk script that holds the main thread asks whether the window was closed: the close waits with the
// platform, or in the loop's queue behind other messages (one is handled a frame). The probe finds it in
// either place and takes nothing, so the loop then handles every message in order and closes as usual.
TEST_F(WindowTest, TheCloseProbeFindsAWaitingCloseAndLeavesEveryMessage) {
  EXPECT_FALSE(Vesk::IsCloseWaiting());
  video->PostEvent({WM_KEYDOWN, 'A', 1});
  video->PostEvent({WM_KEYDOWN, 'B', 1});
  EXPECT_FALSE(Vesk::IsCloseWaiting());
  video->PostEvent({WM_CLOSE, 0, 0});
  EXPECT_TRUE(Vesk::IsCloseWaiting());  // with the platform
  EXPECT_TRUE(Vesk::IsCloseWaiting());  // and still there
  ASSERT_TRUE(Vesk::Run(false));         // takes all three, handles the first
  EXPECT_TRUE(Vesk::IsCloseWaiting());  // in the loop's queue
  ASSERT_TRUE(Vesk::Run(false));
  EXPECT_FALSE(Vesk::Run(false));
  EXPECT_EQ(SeenMessages(), (std::vector<uint32_t>{WM_KEYDOWN, WM_KEYDOWN, WM_CLOSE, WM_DESTROY}));
  EXPECT_FALSE(Vesk::IsCloseWaiting());  // no window left to close
}

TEST_F(WindowTest, CloseEndsTheLoop) {
  video->PostEvent({WM_CLOSE, 0, 0});
  EXPECT_FALSE(Vesk::Run(false));
  EXPECT_EQ(SeenMessages(), (std::vector<uint32_t>{WM_CLOSE, WM_DESTROY}));
  EXPECT_EQ(Vesk::GetWindowHandle(), 0u);
  EXPECT_FALSE(video->HasWindow());
  EXPECT_EQ(Vesk::GetFrameCount(), 0xFFFFFFFFull);
  EXPECT_EQ(Vesk::GetExitCode(), 0);
  // Also before the quit message has been taken, and after it.
  EXPECT_EQ(Vesk::GetQueuedMessageCount(), 1u);
  EXPECT_FALSE(Vesk::Run(false));
  EXPECT_FALSE(Vesk::Run(false));
}

TEST_F(WindowTest, QuitMessageEndsTheLoopWithItsCode) {
  Vesk::PostQuitMessage(7);
  EXPECT_FALSE(Vesk::Run(false));
  EXPECT_EQ(Vesk::GetExitCode(), 7);
}

struct stAltEnterCase {
  bool blocked;
  bool windowedAfter;
  int styleChanges;
};

class WindowAltEnterTest : public WindowTest, public ::testing::WithParamInterface<stAltEnterCase> {};

TEST_P(WindowAltEnterTest, AltEnterTogglesUnlessBlocked) {
  Vesk::SetAltEnterDisable(GetParam().blocked);
  video->PostEvent({WM_SYSKEYDOWN, VK_RETURN, KF_ALTDOWN | 1});
  ASSERT_TRUE(Vesk::Run(false));
  bool windowed = true;
  Vesk::GetScreenInfo(nullptr, nullptr, &windowed);
  EXPECT_EQ(windowed, GetParam().windowedAfter);
  EXPECT_EQ(video->Windowed(), GetParam().windowedAfter);
  EXPECT_EQ(video->StyleChanges(), GetParam().styleChanges);
  EXPECT_TRUE(Vesk::Run(false));
}

INSTANTIATE_TEST_SUITE_P(Settings, WindowAltEnterTest,
                         ::testing::Values(stAltEnterCase{true, true, 0}, stAltEnterCase{false, false, 1}),
                         [](const ::testing::TestParamInfo<stAltEnterCase>& info) {
                           return info.param.blocked ? "Blocked" : "Allowed";
                         });

TEST_F(WindowTest, AltF4ClosesLikeTheCloseButton) {
  video->PostEvent({WM_SYSKEYDOWN, VK_F4, KF_ALTDOWN | 1});
  EXPECT_TRUE(Vesk::Run(false));  // asks for the end: the window closes on the next pass
  EXPECT_TRUE(Vesk::App().quit);
  EXPECT_FALSE(Vesk::Run(false));
  EXPECT_EQ(SeenMessages(), (std::vector<uint32_t>{WM_SYSKEYDOWN, WM_CLOSE, WM_DESTROY}));
  EXPECT_EQ(Vesk::GetExitCode(), 0);
}

TEST_F(WindowTest, ScreenSaverAndMonitorPowerAreRefusedOtherCommandsReachTheDefault) {
  EXPECT_EQ(Vesk::SendMessage(WM_SYSCOMMAND, SC_SCREENSAVE, 0), 0);
  EXPECT_EQ(Vesk::SendMessage(WM_SYSCOMMAND, SC_MONITORPOWER | 2, 0), 0);
  EXPECT_TRUE(video->HasWindow());
  Vesk::SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_FALSE(video->HasWindow());
  EXPECT_FALSE(Vesk::Run(false));
}

// A scripted platform: the application loses the focus at one pump and gets it back some pumps later.
class CFocusScript : public CHeadlessVideo {
 public:
  int loseAt = -100;
  int regainAt = -100;
  void PumpEvents(std::deque<stWindowMessage>& queue) override {
    if (PumpCount() == loseAt) PostEvent({WM_ACTIVATEAPP, 0, 0});
    if (PumpCount() == loseAt + 1) PostEvent({WM_KEYDOWN, 'Q', 1});  // still answered while paused
    if (PumpCount() == regainAt) PostEvent({WM_ACTIVATEAPP, 1, 0});
    CHeadlessVideo::PumpEvents(queue);
  }
};

struct stPauseCase {
  bool pause;
  size_t sleeps;
};

class WindowPauseTest : public WindowTest, public ::testing::WithParamInterface<stPauseCase> {};

TEST_P(WindowPauseTest, InactiveProgramSleepsInFiftyMillisecondSteps) {
  auto script = std::make_shared<CFocusScript>();
  Vesk::SetVideoBackend(script);
  ASSERT_TRUE(Vesk::CreateMainWindow());
  ASSERT_TRUE(Vesk::Run(false));
  Vesk::SetInactivePause(GetParam().pause);
  script->loseAt = script->PumpCount();
  script->regainAt = script->loseAt + 6;
  fake->ClearRecord();
  seen.clear();
  const uint64_t frames = Vesk::GetFramesRun();
  ASSERT_TRUE(Vesk::Run(false));
  size_t fifty = 0;
  for (uint32_t ms : fake->Sleeps()) fifty += ms == 50 ? 1 : 0;
  EXPECT_EQ(fifty, GetParam().sleeps);
  EXPECT_EQ(Vesk::GetFramesRun(), frames + 1);
  if (GetParam().pause) {
    // Paused, yet every message was handled: focus lost, the key, focus back.
    EXPECT_EQ(SeenMessages(), (std::vector<uint32_t>{WM_ACTIVATEAPP, WM_KEYDOWN, WM_ACTIVATEAPP}));
    EXPECT_TRUE(Vesk::IsApplicationActive());
  } else {
    EXPECT_EQ(SeenMessages(), (std::vector<uint32_t>{WM_ACTIVATEAPP}));
    EXPECT_FALSE(Vesk::IsApplicationActive());
  }
}

INSTANTIATE_TEST_SUITE_P(Settings, WindowPauseTest, ::testing::Values(stPauseCase{true, 6}, stPauseCase{false, 0}),
                         [](const ::testing::TestParamInfo<stPauseCase>& info) {
                           return info.param.pause ? "PauseWhenInactive" : "RunWhenInactive";
                         });

TEST_F(WindowTest, KeepsTheDisplayAwakeEveryThirtySeconds) {
  // The fake clock's millisecond tick wraps ten seconds after its start: the 30 s rule must not care.
  ASSERT_TRUE(Vesk::Run(false));
  EXPECT_EQ(video->KeepAwakeCount(), 0);
  fake->Advance(29 * kSecond);
  ASSERT_TRUE(Vesk::Run(false));
  EXPECT_EQ(video->KeepAwakeCount(), 0);
  fake->Advance(kSecond);
  ASSERT_TRUE(Vesk::Run(false));
  EXPECT_EQ(video->KeepAwakeCount(), 1);
  ASSERT_TRUE(Vesk::Run(false));
  EXPECT_EQ(video->KeepAwakeCount(), 1);
  fake->Advance(30 * kSecond);
  ASSERT_TRUE(Vesk::Run(false));
  EXPECT_EQ(video->KeepAwakeCount(), 2);
}

TEST_F(WindowTest, FrameRateTitleOnceASecond) {
  Vesk::SetTitleText(u"[host]");
  for (int i = 0; i < 130; ++i) ASSERT_TRUE(Vesk::Run(false));
  ASSERT_EQ(video->TitleHistory().size(), 3u);  // creation, then one per second
  EXPECT_EQ(video->TitleHistory()[2], u8"Kovelin！ ver1.2 FPS[60] [host]");
  Vesk::SetTitleText(nullptr);
  for (int i = 0; i < 60; ++i) ASSERT_TRUE(Vesk::Run(false));
  ASSERT_EQ(video->TitleHistory().size(), 4u);
  EXPECT_EQ(video->Title(), u8"Kovelin！ ver1.2 FPS[60] ");
}

TEST_F(WindowTest, FrameLimitClosesTheWindowAfterThatManyFrames) {
  Vesk::SetFrameLimit(Vesk::GetFramesRun() + 3);
  int frames = 0;
  while (Vesk::Run(false)) ++frames;
  EXPECT_EQ(frames, 3);
  EXPECT_EQ(SeenMessages(), (std::vector<uint32_t>{WM_CLOSE, WM_DESTROY}));
  EXPECT_FALSE(video->HasWindow());
}

TEST_F(WindowTest, ClipCursorFollowsTheWindow) {
  Vesk::ClipCursor(true);
  EXPECT_TRUE(video->CursorClipped());
  video->ClipCursor(false);  // as the system does when the window moves
  video->PostEvent({WM_MOVE, 0, MakeLParam(10, 20)});
  ASSERT_TRUE(Vesk::Run(false));
  EXPECT_TRUE(video->CursorClipped());
  Vesk::ClipCursor(false);
  EXPECT_FALSE(video->CursorClipped());
  EXPECT_FALSE(Vesk::IsCursorClipped());
}

TEST_F(WindowTest, CursorIsHiddenUnlessTheGameShowsIt) {
  Vesk::App().cursorVisible = false;
  video->DestroyWindow();
  ASSERT_TRUE(Vesk::CreateMainWindow());
  EXPECT_FALSE(video->CursorVisible());
  Vesk::SendMessage(WM_CLOSE, 0, 0);
  EXPECT_TRUE(video->CursorVisible());  // given back on close
}

TEST_F(WindowTest, WheelAndDoubleClicksReachTheInput) {
  VeskInput::SetProvider(std::make_shared<CScriptedInputProvider>());
  ASSERT_TRUE(VeskInput::Initialize());
  video->PostEvent({WM_MOUSEWHEEL, static_cast<uintptr_t>(static_cast<uint16_t>(-240)) << 16, 0});
  video->PostEvent({WM_RBUTTONDBLCLK, MK_RBUTTON, 0});
  ASSERT_TRUE(Vesk::Run(false));
  EXPECT_EQ(VeskInput::GetMouse().wheel, -240);
  ASSERT_TRUE(Vesk::Run(false));
  EXPECT_EQ(VeskInput::GetMouse().doubleClick[1], 1);
  VeskInput::ResetInstance();
}

TEST_F(WindowTest, CharactersReachTheTextEntry) {
  ASSERT_TRUE(VeskIme::Initialize());
  for (uintptr_t c : {uintptr_t{'a'}, uintptr_t{0x82}, uintptr_t{0xA0}}) video->PostEvent({WM_CHAR, c, 1});
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Vesk::Run(false));
  EXPECT_EQ(VeskIme::GetText(), "a\x82\xA0");
  VeskIme::Finalize();
}

// The pump hands text events to the dialog layer before the character messages that carry their bytes:
// a composition shows in the focused edit box, and committed text arrives once, in order.
TEST_F(WindowTest, TextEventsReachTheFocusedEditBox) {
  VeskDialog::Reset();
  VeskDialog::GetManager().SetFontFactory(
      [](const stVeskFontDesc& d) { return std::make_unique<CMetricDialogFont>(d.height); });
  CRecordingDialogRenderer renderer;
  ASSERT_TRUE(VeskDialog::Initialize());
  VeskDialog::SetRenderer(&renderer);
  stVeskFontDesc desc;
  desc.height = 20;
  desc.faceName = u"font";
  const int font = VeskDialog::CreateFont(desc);
  const int dialog = VeskDialog::Create(0, 0, 1024, 576, [](uint32_t, int32_t) {});
  ASSERT_TRUE(VeskDialog::AddEditBox(dialog, 1, u"", 0, 0, 200, 26, font, 0xFFFFFFFF, false));
  VeskDialog::SetFocus(dialog, 1);
  auto* box = static_cast<CDialogEditBox*>(VeskDialog::GetManager().GetDialog(dialog)->FindControl(1));

  stTextEvent editing;
  editing.kind = stTextEvent::eKind::Editing;
  editing.utf8 = u8"にほ";
  editing.cursor = 2;
  video->PostTextEvent(editing);
  ASSERT_TRUE(Vesk::Run(false));
  EXPECT_EQ(box->GetComposition(), u"にほ");

  // The committed text comes as a text event and as WM_CHAR bytes ("日" is 93 FA in Shift-JIS).
  stTextEvent input;
  input.utf8 = u8"日";
  video->PostTextEvent(input);
  video->PostEvent({WM_CHAR, 0x93, 1});
  video->PostEvent({WM_CHAR, 0xFA, 1});
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Vesk::Run(false));
  EXPECT_EQ(box->GetText(), u"日");
  EXPECT_FALSE(box->IsComposing());
  VeskDialog::Reset();
}

}  // namespace
