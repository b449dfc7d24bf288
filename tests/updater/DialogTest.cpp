// The dialog framework and the updater dialog's handlers, driven through a window that records what is done
// to it: the log's exact text, the button's states, the 3 s close after success, a close during the run
// that cancels and ends the dialog at once, and locks that outlived their sections.
#include <gtest/gtest.h>

#include <thread>

#include "tests/TestHttpServer.h"
#include "tests/updater/UpdaterTestUtil.h"
#include "updater/CDialogWindow.h"
#include "updater/DialogEvent.h"

using namespace updater_test;
using namespace Updater;

namespace {

// A window without a user: what the test puts in `pending` is delivered at the next pump.
class CTestWindow : public CDialogWindow {
 public:
  void Pump(int, std::vector<stDialogMessage>* out) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::lock_guard<std::mutex> lock(mutex_);
    out->insert(out->end(), pending.begin(), pending.end());
    pending.clear();
    ++pumps;
  }
  void Press(uint32_t message, uint32_t wparam) {
    std::lock_guard<std::mutex> lock(mutex_);
    pending.push_back({message, wparam, 0});
  }
  std::vector<stDialogMessage> pending;
  int pumps = 0;
};

class CCountingItem : public CDialogItem {
 public:
  using CDialogItem::CDialogItem;
  int OnMessage(WindowHandle, uint32_t, uint32_t, int32_t) override { return ++seen; }
  int seen = 0;
};

}  // namespace

TEST(UpdaterDialog, LocksOverExpiredSectionsThrow) {
  auto section = std::make_shared<CCriticalSection>();
  CCriticalSectionLock lock(section);
  lock.Lock();
  lock.Unlock();
  section.reset();
  try {
    lock.Lock();
    FAIL() << "no throw";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "CriticalSection expired");
  }
  EXPECT_THROW(lock.Unlock(), std::runtime_error);
}

TEST(UpdaterDialog, MessagesAndCommandsReachTheirHandlers) {
  CDialog dialog;
  CTestWindow window;
  std::vector<std::string> calls;
  auto item = std::make_shared<CCountingItem>(kLogEditId);
  auto missing = std::make_shared<CCountingItem>(4242);
  dialog.RegisterItem(item);
  dialog.RegisterItem(missing);
  dialog.SetMessageHandler([&](WindowHandle, uint32_t, int32_t, void*) { calls.push_back("init"); }, WM_INITDIALOG);
  dialog.SetMessageHandler([&](WindowHandle, uint32_t wp, int32_t, void*) { calls.push_back("timer " + std::to_string(wp)); },
                           WM_TIMER);
  dialog.SetCommandHandler([&](WindowHandle, uint32_t, int32_t, void*) { calls.push_back("cancel"); }, IDCANCEL);
  EXPECT_EQ(dialog.OnMessage(&window, WM_INITDIALOG, 0, 0), 1);
  EXPECT_EQ(dialog.OnMessage(&window, WM_TIMER, 100, 0), 1);
  EXPECT_EQ(dialog.OnMessage(&window, WM_COMMAND, (1u << 16) | IDCANCEL, 0), 1);  // the notification code is ignored
  EXPECT_EQ(dialog.OnMessage(&window, WM_COMMAND, 7, 0), 1);                       // no handler for control 7
  EXPECT_EQ(dialog.OnMessage(&window, 0x0200, 0, 0), 0);
  EXPECT_EQ((std::vector<std::string>{"init", "timer 100", "cancel"}), calls);
  EXPECT_EQ(dialog.OnItemMessage(&window, kLogEditId, 0x0200, 0, 0), 1) << "the hooked item";
  EXPECT_EQ(dialog.OnItemMessage(&window, 4242, 0x0200, 0, 0), 0) << "no control: never hooked";
  EXPECT_FALSE(window.Ended(nullptr));
  dialog.OnMessage(&window, WM_CLOSE, 0, 0);  // the default close ends the dialog with 0
  int code = -1;
  EXPECT_TRUE(window.Ended(&code));
  EXPECT_EQ(code, 0);
}

class UpdaterDialogRun : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeScratch("dialog", true);
    WriteText(dir_ / "Version.dat", "3");
  }
  void TearDown() override { fs::remove_all(dir_); }
  stRunOptions Options() {
    stRunOptions o;
    o.folder = dir_.string();
    return o;
  }
  fs::path dir_;
};

TEST_F(UpdaterDialogRun, AFailedRunWaitsForCloseWithTheLogAndButtonRight) {
  // No UpdateURL.dat: the run fails at once.
  DialogEvent event(Options());
  CDialog dialog;
  event.Bind(dialog);
  CTestWindow window;
  std::thread ui([&] { RunDialog(dialog, window); });
  for (int i = 0; i < 500 && window.ItemText(IDCANCEL) != "閉じる"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(window.ItemEnabled(IDCANCEL));
  EXPECT_EQ(window.ItemText(IDCANCEL), "閉じる");
  uint32_t period = 0;
  EXPECT_FALSE(window.TimerPeriod(kCloseTimerId, &period)) << "a failed run does not close itself";
  EXPECT_FALSE(window.Ended(nullptr));
  const std::string expected = std::string("アップデートを開始します。\r\n\r\nデータをダウンロードしています…\r\n") +
                               "アップデートURLの読み込みに失敗しました。\r\nパス: " + (dir_ / "UpdateURL.dat").string() +
                               "\r\nファイル書み込み可能かどうかを確認してください。\r\n\r\nアップデートに失敗しました。";
  EXPECT_EQ(window.ItemText(kLogEditId), expected);
  window.Press(WM_COMMAND, IDCANCEL);  // "close"
  ui.join();
  EXPECT_FALSE(event.Result());
}

TEST_F(UpdaterDialogRun, ASuccessfulRunStartsTheCloseTimerAndACloseDuringTheRunCancels) {
  WriteText(dir_ / "UpdateURL.dat", "http://127.0.0.1:1/list\nhttp://127.0.0.1:1/\n");
  {
    // Closing while the run works: cancel asked, the button disabled, and the dialog ends when the worker
    // is done, without the timer.
    DialogEvent event(Options());
    CDialog dialog;
    event.Bind(dialog);
    CTestWindow window;
    window.Press(WM_CLOSE, 0);
    RunDialog(dialog, window);
    EXPECT_FALSE(event.Result());
    EXPECT_NE(window.ItemText(kLogEditId).find("アップデートに失敗しました。"), std::string::npos);
  }
  {
    // No update needed: a success, so timer 100 runs at 3000 ms and its first tick ends the dialog.
    TestHttpServer server("", "", dir_.string());
    ASSERT_GT(server.port(), 0);
    WriteText(dir_ / "list", "3");
    WriteText(dir_ / "UpdateURL.dat", server.url("/files/list") + "\n" + server.url("/files/") + "\n");
    DialogEvent event(Options());
    CDialog dialog;
    event.Bind(dialog);
    CTestWindow window;
    dialog.window = &window;
    dialog.OnMessage(&window, WM_INITDIALOG, 0, 0);
    for (int i = 0; i < 500 && window.ItemText(IDCANCEL) != "閉じる"; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(event.Result());
    uint32_t period = 0;
    EXPECT_TRUE(window.TimerPeriod(kCloseTimerId, &period));
    EXPECT_EQ(period, kCloseTimerMs);
    EXPECT_NE(window.ItemText(kLogEditId).find("アップデートの必要はありません。\r\n3秒後にアップデータを終了します。"),
              std::string::npos);
    dialog.OnMessage(&window, WM_TIMER, kCloseTimerId, 0);
    EXPECT_TRUE(window.Ended(nullptr));
    EXPECT_FALSE(window.TimerPeriod(kCloseTimerId, &period)) << "killed on the way out";
  }
}

// The window shows what the log says: a refused address, and the button to close.
TEST_F(UpdaterDialogRun, ARefusedAddressIsShownInTheWindow) {
  WriteText(dir_ / "UpdateURL.dat", "http://updates.example.invalid/list\nhttp://updates.example.invalid/\n");
  CTestWindow window;
  {
    DialogEvent event(Options());
    event.OnInitDialog(&window, 0, 0, nullptr);
  }  // the event waits for its worker
  const std::string log = window.ItemText(kLogEditId);
  EXPECT_NE(log.find("\r\n安全でないアドレスのため、接続しませんでした。\r\nURL: http://updates.example.invalid/list\r\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(window.ItemText(IDCANCEL), "閉じる");
  EXPECT_TRUE(window.ItemEnabled(IDCANCEL));
}
