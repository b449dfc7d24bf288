/*
 * Runs the configuration screen one Update at a time on simulated input and checks what it leaves
 * in the save data, the setting files, the dialog boxes and the sound singletons. Buttons and
 * Escape reach the screen through global input arrays that Frame fills and then clears, while
 * typed text goes to the dialog system as window messages. Save data, key map, dialogs and
 * singletons are shared by the whole process, so the fixture rebuilds them around each test and
 * points the save folder at a directory of its own. A text box must be opened with OK before
 * anything is typed.
 */
#include "src/scenes/CConfigManager.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "engine/dialog/CDialogManager.h"
#include "engine/dialog/CMetricDialogFont.h"
#include "engine/dialog/VeskDialog.h"
#include "platform/video/WindowMessage.h"
#include "src/Network/NetSetting.h"
#include "src/shell/ButtonState.h"
#include "src/shell/CBGMManager.h"
#include "src/shell/CSoundEffectBank.h"
#include "src/shell/KeyMap.h"
#include "src/shell/SaveData.h"
#include "src/shell/VeskMain.h"
#include "src/stage/CIngameConstant.h"

namespace {

namespace fs = std::filesystem;

const std::string kDiffScript = std::string(KV_SOURCE_DIR) + "/tests/src/scenes/GlobalSaveDiff.py";

// Binary mode keeps the "\r\n" line ends that the tests search for. A file that can't be opened
// gives an empty string.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ConfigManagerTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests that run in parallel processes out of each
    // other's files.
    folder_ = fs::temp_directory_path() / ("kv_config_" + std::to_string(::getpid()) + "_" +
                                           testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids are reused, so a folder left by an earlier aborted run could otherwise supply
    // stale settings.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    SetSaveFileOps(nullptr);
    SetSaveFolder(folder_.string() + "/");
    DestroySaveData();
    ResetSaveData(GetSaveData());
    SetDefaultKeyMap();
    CSoundEffectBank::DestroyInstance();
    CBGMManager::DestroyInstance();
    CIngameConstant::DestroyInstance();
    ClearInput();
    VeskDialog::Reset();
    VeskDialog::GetManager().SetFontFactory(
        [](const stVeskFontDesc& d) { return std::make_unique<CMetricDialogFont>(d.height); });
    ASSERT_TRUE(VeskDialog::Initialize());
    VeskDialog::SetFrameRateSource([] { return 0u; });
    // Built last, once the save data, key map and dialog system are in their starting state.
    config_ = std::make_unique<CConfigManager>();
  }
  void TearDown() override {
    // The screen goes first because its destruction also removes its dialog from the manager,
    // which Reset is about to clear.
    config_.reset();
    VeskDialog::Reset();
    CIngameConstant::DestroyInstance();
    CSoundEffectBank::DestroyInstance();
    CBGMManager::DestroyInstance();
    SetSaveFolder("");
    DestroySaveData();
    ClearInput();
    fs::remove_all(folder_);
  }

  static void ClearInput() {
    for (int p = 0; p < kMaxPlayers; ++p) ButtonStates()[p] = stButtonState{};
    for (int k = 0; k < kPressedKeyCount; ++k) PressedKeys()[k] = 0;
  }
  // One frame of the screen with these buttons newly pressed by player 1 (and Escape when asked).
  void Frame(uint16_t pressed = 0, bool escape = false) {
    ButtonStates()[0].pressed = pressed;
    PressedKeys()[VK_ESCAPE] = escape ? 1 : 0;
    config_->Update();
    // A press lasts exactly one Update, so two Frame calls with the same button count as two
    // presses.
    ClearInput();
  }
  // Steps down until the wanted row is reached, relying on the wrap from the last row to row 0 for
  // rows above the current one. A row that Down can't reach would loop forever. A screen still on
  // row 0 without a dialog first gets one idle frame, so its dialog can be created before any key
  // arrives.
  void GoToRow(int row) {
    if (!config_->IsClosed() && config_->GetRow() == 0 && config_->GetDialog() == 0) Frame();
    while (config_->GetRow() != row) Frame(BUTTON_DOWN);
  }
  static void Char(char16_t c) { VeskDialog::MsgProc(stWindowMessage{WM_CHAR, static_cast<uintptr_t>(c), 1}); }
  // Sends the key down, character and key up messages of one Return press. The tests run a Frame
  // afterwards before they look at the editing state.
  static void Enter() {
    VeskDialog::MsgProc(stWindowMessage{WM_KEYDOWN, VK_RETURN, 1});
    VeskDialog::MsgProc(stWindowMessage{WM_CHAR, 13, 1});
    VeskDialog::MsgProc(stWindowMessage{WM_KEYUP, VK_RETURN, static_cast<intptr_t>(1) | KF_REPEAT | KF_UP});
  }
  // Types into the focused box as a player does, after emptying it.
  void Type(int32_t box, const std::u16string& text) {
    // Only this call uses the box number. The characters that follow go to whichever box has the
    // focus, so the box must already be open for editing.
    VeskDialog::SetText(config_->GetDialog(), box, u"");
    for (char16_t c : text) Char(c);
  }
  std::u16string BoxText(int32_t box) const {
    const char16_t* t = VeskDialog::GetText(config_->GetDialog(), box);
    // A null pointer can't be turned into a u16string, so it is read as empty text.
    return t ? t : u"";
  }
  std::string NetFile() const { return ReadText(folder_ / "NetSetting.ini"); }
  fs::path GlobalFile() const { return folder_ / "globalsave.dat"; }

  fs::path folder_;
  std::unique_ptr<CConfigManager> config_;
};

// Each volume and switch changes only its own field of the global save file; the independent reader
// compares the file written by the end row with the one before the change.
TEST_F(ConfigManagerTest, EachSettingChangesItsFieldOfTheGlobalSaveFile) {
  // The last three fields go to the script: the byte offset of the changed field, its layout ("<i"
  // is a little-endian 32-bit integer, "<B" one byte) and the value expected there. One press from
  // the reset volume gives 85 or 75, which fits a start of 80 and a step of 5.
  struct Case {
    const char* name;
    int row;
    uint16_t button;
    int offset;
    const char* format;
    int value;
  };
  const Case cases[] = {
      {"music up", CConfigManager::ROW_MUSIC, BUTTON_RIGHT, 0, "<i", 85},
      {"music down", CConfigManager::ROW_MUSIC, BUTTON_LEFT, 0, "<i", 75},
      {"sound up", CConfigManager::ROW_SOUND, BUTTON_RIGHT, 4, "<i", 85},
      {"sound down", CConfigManager::ROW_SOUND, BUTTON_LEFT, 4, "<i", 75},
      {"mode", CConfigManager::ROW_MODE, BUTTON_RIGHT, 12, "<B", 0},
      {"port mapping", CConfigManager::ROW_UPNP, BUTTON_LEFT, 10, "<B", 0},
      {"update check", CConfigManager::ROW_UPDATE, BUTTON_RIGHT, 11, "<B", 0},
  };
  const fs::path before = folder_ / "before.dat";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from reset data written to disk, so an earlier case's change can't show up
    // as a second difference.
    ResetSaveData(GetSaveData());
    ASSERT_EQ(WriteGlobalSave(GetSaveData()), 0);
    fs::copy_file(GlobalFile(), before, fs::copy_options::overwrite_existing);
    // The end row closed the previous screen, so each case needs a new one.
    config_ = std::make_unique<CConfigManager>();
    GoToRow(c.row);
    Frame(c.button);
    GoToRow(CConfigManager::ROW_END);
    Frame(BUTTON_OK);
    EXPECT_TRUE(config_->IsClosed());
    // The quotes matter for the format as well as the paths, since a shell would take a bare "<"
    // as a redirection. Exit status 0 counts as a match.
    const std::string line = std::string(KV_PYTHON) + " '" + kDiffScript + "' '" + before.string() + "' '" +
                             GlobalFile().string() + "' " + std::to_string(c.offset) + " '" + c.format + "' " +
                             std::to_string(c.value);
    EXPECT_EQ(std::system(line.c_str()), 0) << line;
  }
}

TEST_F(ConfigManagerTest, VolumesReachTheMusicManagerAndTheSoundBank) {
  GoToRow(CConfigManager::ROW_MUSIC);
  Frame(BUTTON_RIGHT);
  EXPECT_EQ(GetSaveData().global.bgmVolume, 85);
  EXPECT_FLOAT_EQ(CBGMManager::GetInstance()->GetVolume(), 85.0f);
  EXPECT_EQ(config_->GetFlash(CConfigManager::FLASH_MUSIC_RIGHT), 255);
  // Down moves from the music row to the sound row, so the Left press after it lowers the sound
  // volume from 80 to 75.
  Frame(BUTTON_DOWN);
  EXPECT_EQ(config_->GetFlash(CConfigManager::FLASH_MUSIC_RIGHT), 230);  // fades by 25 a frame
  Frame(BUTTON_LEFT);
  EXPECT_EQ(GetSaveData().global.seVolume, 75);
  EXPECT_FLOAT_EQ(CSoundEffectBank::GetInstance()->GetVolume(), 75.0f);
  EXPECT_NE(CSoundEffectBank::GetInstance()->GetRequest(51), 0);  // the sample at the new volume
}

TEST_F(ConfigManagerTest, VolumesStopAtTheirEnds) {
  struct Case {
    int row;
    int32_t start;
    uint16_t button;
    int32_t want;
    int flash;
  };
  const Case cases[] = {
      {CConfigManager::ROW_MUSIC, 100, BUTTON_RIGHT, 100, CConfigManager::FLASH_MUSIC_RIGHT},
      {CConfigManager::ROW_MUSIC, 0, BUTTON_LEFT, 0, CConfigManager::FLASH_MUSIC_LEFT},
      {CConfigManager::ROW_SOUND, 100, BUTTON_RIGHT, 100, CConfigManager::FLASH_SOUND_RIGHT},
      {CConfigManager::ROW_SOUND, 0, BUTTON_LEFT, 0, CConfigManager::FLASH_SOUND_LEFT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "row " << c.row << " from " << c.start);
    // Both volumes get the start value, and the row under test decides which one is compared.
    GetSaveData().global.bgmVolume = c.start;
    GetSaveData().global.seVolume = c.start;
    // A new bank holds no sample request from the previous case, which the last check of the loop
    // depends on.
    CSoundEffectBank::DestroyInstance();
    config_ = std::make_unique<CConfigManager>();
    GoToRow(c.row);
    Frame(c.button);
    EXPECT_EQ(c.row == CConfigManager::ROW_MUSIC ? GetSaveData().global.bgmVolume : GetSaveData().global.seVolume,
              c.want);
    // The arrow lights up even when the volume is already at its limit and doesn't move.
    EXPECT_EQ(config_->GetFlash(c.flash), 255);
    EXPECT_EQ(CSoundEffectBank::GetInstance()->GetRequest(51) != 0, c.row == CConfigManager::ROW_SOUND);
  }
}

TEST_F(ConfigManagerTest, SwitchesShowTheInverseOfTheStoredBytesAndSetThePlayMode) {
  // Set after the screen was constructed, so the switches must follow the current bytes: a stored
  // 0 shows as 1 and a stored 1 as 0.
  GetSaveData().global.friendlyMode = 0;
  GetSaveData().global.upnpEnabled = 1;
  GetSaveData().global.updateCheck = 0;
  Frame();
  EXPECT_EQ(config_->GetModeSwitch(), 1);
  EXPECT_EQ(config_->GetUpnpSwitch(), 0);
  EXPECT_EQ(config_->GetUpdateSwitch(), 1);
  GoToRow(CConfigManager::ROW_MODE);
  Frame(BUTTON_LEFT);
  EXPECT_EQ(GetSaveData().global.friendlyMode, 1);
  // The play mode is also the inverse of the stored byte: friendlyMode 1 gives 0, and 0 gives 1.
  EXPECT_EQ(CIngameConstant::GetInstance()->playMode, 0);
  Frame(BUTTON_RIGHT);
  EXPECT_EQ(GetSaveData().global.friendlyMode, 0);
  EXPECT_EQ(CIngameConstant::GetInstance()->playMode, 1);
}

TEST_F(ConfigManagerTest, RowsWrapAndActOnTheNewRow) {
  Frame(BUTTON_UP);
  EXPECT_EQ(config_->GetRow(), CConfigManager::ROW_END);
  Frame(BUTTON_DOWN);
  EXPECT_EQ(config_->GetRow(), 0);
  GoToRow(CConfigManager::ROW_MODE);
  // The move is handled before OK within one Update. In the opposite order OK would act on the
  // mode row and no box would open.
  Frame(BUTTON_DOWN | BUTTON_OK);  // down and OK together open the port box
  EXPECT_EQ(config_->GetRow(), CConfigManager::ROW_PORT);
  EXPECT_EQ(config_->GetEditing(), CConfigManager::EDIT_PORT);
}

TEST_F(ConfigManagerTest, CancelClosesWithoutWritingTheFile) {
  GoToRow(CConfigManager::ROW_MUSIC);
  Frame(BUTTON_RIGHT);
  Frame(BUTTON_CANCEL);
  EXPECT_TRUE(config_->IsClosed());
  EXPECT_FALSE(fs::exists(GlobalFile()));
  EXPECT_EQ(GetSaveData().global.bgmVolume, 85);  // kept in memory for a later write
  // Reset reopens the same object, without constructing a new one.
  config_->Reset();
  EXPECT_FALSE(config_->IsClosed());
}

TEST_F(ConfigManagerTest, AFailedWriteOfTheEndRowKeepsTheScreenOpenAndSaysSo) {
  SetSaveFileReadError(GlobalFile().string(), EIO);  // a copy that could not be read: writes are refused
  GoToRow(CConfigManager::ROW_END);
  Frame(BUTTON_OK);
  EXPECT_FALSE(config_->IsClosed());
  EXPECT_EQ(config_->GetWriteError(), EIO);
  EXPECT_STREQ(config_->GetHintText(), "設定を保存できませんでした。");
  // Error 0 lifts the refusal. The cursor is still on the end row, so a second OK is enough to
  // retry the write.
  SetSaveFileReadError(GlobalFile().string(), 0);
  Frame(BUTTON_OK);
  EXPECT_TRUE(config_->IsClosed());
  EXPECT_TRUE(fs::exists(GlobalFile()));
}

TEST_F(ConfigManagerTest, ThePortTypedIntoItsBoxReachesTheSettingsFile) {
  GoToRow(CConfigManager::ROW_PORT);
  // With no settings file in the new folder, the box shows the default port.
  EXPECT_EQ(BoxText(CConfigManager::kPortBox), u"10000");
  Frame(BUTTON_OK);
  ASSERT_EQ(config_->GetEditing(), CConfigManager::EDIT_PORT);
  Type(CConfigManager::kPortBox, u"8080x");  // the box takes five characters
  EXPECT_EQ(BoxText(CConfigManager::kPortBox), u"8080x");
  Enter();
  Frame();
  EXPECT_EQ(config_->GetEditing(), CConfigManager::EDIT_PORT);  // not a number: the box stays open
  Type(CConfigManager::kPortBox, u"8080");
  Frame(BUTTON_OK);  // player 1 on the keyboard: the OK key only types
  EXPECT_EQ(config_->GetEditing(), CConfigManager::EDIT_PORT);
  Enter();
  Frame();
  EXPECT_EQ(config_->GetEditing(), CConfigManager::EDIT_NONE);
  EXPECT_EQ(ReadNetSettingPort(), 8080);
  EXPECT_NE(NetFile().find("Port=8080\r\n"), std::string::npos) << NetFile();
}

TEST_F(ConfigManagerTest, BadPortTextsKeepTheBoxOpen) {
  // Accepted ports run from 1 to 65535 and consist of digits alone. 65536 is one past the top, and
  // a sign, a leading space or a trailing letter is refused as well.
  const std::u16string bad[] = {u"", u"0", u"65536", u"99999", u"12a", u"-1", u" 80"};
  GoToRow(CConfigManager::ROW_PORT);
  Frame(BUTTON_OK);
  for (const std::u16string& text : bad) {
    VeskDialog::SetText(config_->GetDialog(), CConfigManager::kPortBox, text.c_str());
    Enter();
    Frame();
    EXPECT_EQ(config_->GetEditing(), CConfigManager::EDIT_PORT) << std::string(text.begin(), text.end());
  }
  // None of the refused texts may have created the file.
  EXPECT_FALSE(fs::exists(folder_ / "NetSetting.ini"));
  VeskDialog::SetText(config_->GetDialog(), CConfigManager::kPortBox, u"65535");
  Enter();
  Frame();
  EXPECT_EQ(ReadNetSettingPort(), 65535);
}

TEST_F(ConfigManagerTest, APadPlayerSubmitsWithOkAndEscapeRestoresTheStoredValue) {
  // Makes player 1 a pad player, for whom OK submits the box instead of only typing.
  KeyMaps()[0].useKeyboard = 0;
  // Stored before the first Frame creates the dialog, so 2000 is the value Escape has to bring
  // back.
  ASSERT_EQ(WriteNetSettingPort(2000), 0);
  GoToRow(CConfigManager::ROW_PORT);
  Frame(BUTTON_OK);
  Type(CConfigManager::kPortBox, u"3000");
  Frame(0, true);  // Escape, even with a valid text
  EXPECT_EQ(config_->GetEditing(), CConfigManager::EDIT_NONE);
  EXPECT_EQ(BoxText(CConfigManager::kPortBox), u"2000");
  EXPECT_EQ(ReadNetSettingPort(), 2000);
  Frame(BUTTON_OK);
  Type(CConfigManager::kPortBox, u"3000");
  Frame(BUTTON_OK);
  EXPECT_EQ(config_->GetEditing(), CConfigManager::EDIT_NONE);
  EXPECT_EQ(ReadNetSettingPort(), 3000);
}

TEST_F(ConfigManagerTest, TheNameTypedIntoItsBoxReachesTheSettingsFile) {
  GoToRow(CConfigManager::ROW_NAME);
  EXPECT_EQ(BoxText(CConfigManager::kNameBox), u"デフォルト");
  Frame(BUTTON_OK);
  ASSERT_EQ(config_->GetEditing(), CConfigManager::EDIT_NAME);
  // Typing an empty text just clears the default name out of the box.
  Type(CConfigManager::kNameBox, u"");
  Enter();
  Frame();
  EXPECT_EQ(config_->GetEditing(), CConfigManager::EDIT_NAME);  // empty: stays open
  Type(CConfigManager::kNameBox, u"Mika1234567");
  EXPECT_EQ(BoxText(CConfigManager::kNameBox), u"Mika1234");  // eight characters at most
  Enter();
  Frame();
  EXPECT_EQ(config_->GetEditing(), CConfigManager::EDIT_NONE);
  EXPECT_EQ(ReadNetSettingUserName(), u"Mika1234");
  EXPECT_NE(NetFile().find("UserName=Mika1234\r\n"), std::string::npos) << NetFile();

  Frame(BUTTON_OK);
  Type(CConfigManager::kNameBox, u"Other");
  Frame(0, true);
  EXPECT_EQ(BoxText(CConfigManager::kNameBox), u"Mika1234");
  EXPECT_NE(CSoundEffectBank::GetInstance()->GetRequest(32), 0);
}

TEST_F(ConfigManagerTest, ReopeningNeverHoldsMoreThanOneDialog) {
  for (int visit = 0; visit < 8; ++visit) {
    Frame();
    // The same handle on every visit shows that the dialog is released or reused. A leak would
    // raise the count with each pass.
    EXPECT_EQ(config_->GetDialog(), 1);
    EXPECT_EQ(VeskDialog::GetManager().GetDialogCount(), 1);
    Frame(BUTTON_CANCEL);
    ASSERT_TRUE(config_->IsClosed());
    config_->Reset();
  }
  config_.reset();
  EXPECT_EQ(VeskDialog::GetManager().GetDialogCount(), 0);
}

TEST_F(ConfigManagerTest, WithoutADialogThePortAndNameRowsStayInTheList) {
  // Takes every dialog slot before the screen's first frame, so the screen can't get one of its
  // own and its handle stays 0.
  for (int i = 0; i < VeskDialog::kMaxDialogs; ++i) ASSERT_NE(VeskDialog::Create(0, 0, 10, 10, nullptr), 0);
  GoToRow(CConfigManager::ROW_PORT);
  EXPECT_EQ(config_->GetDialog(), 0);
  Frame(BUTTON_OK);
  // With no box to type into, OK must not enter editing, and the row stays an ordinary list entry.
  EXPECT_EQ(config_->GetEditing(), CConfigManager::EDIT_NONE);
  config_->Draw();  // nothing to draw into, nothing to fail
}

}  // namespace
