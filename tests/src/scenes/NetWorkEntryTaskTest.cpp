#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/dialog/CDialog.h"
#include "engine/dialog/CDialogEditBox.h"
#include "engine/dialog/CDialogManager.h"
#include "engine/dialog/CMetricDialogFont.h"
#include "engine/dialog/VeskDialog.h"
#include "src/Network/CNet/CNet.h"
#include "src/Network/CNetworkService.h"
#include "src/Network/NetSetting.h"
#include "src/scenes/CNetWorkCloseTask.h"
#include "src/scenes/CNetWorkEntryTask.h"
#include "src/shell/ButtonState.h"
#include "src/shell/CMainTaskManager.h"
#include "src/shell/CSceneRequest.h"
#include "src/shell/GamePorts.h"
#include "src/shell/KeyMap.h"
#include "src/shell/SaveData.h"
#include "src/shell/SaveNotice.h"
#include "src/shell/VersionCheck.h"
#include "src/shell/VeskMain.h"
#include "src/stage/CIngameConstant.h"
#include "platform/os/AtomicFile.h"
#include "tests/engine/core/LogErrors.h"
#include "tests/src/Network/LobbyStandIn.h"

namespace fs = std::filesystem;

namespace {

using Job = CNetWorkEntryTask::eLobbyJob;

// The lobby and the transport as the test says: jobs finish when told, with the results given.
class CScriptedEntry : public CNetWorkEntryTask {
 public:
  std::vector<Job> started;
  // A started job stays unfinished until the test sets its flag here. That has to happen after the
  // start, because StartJob clears the flag. A result left unset reads as 0.
  std::map<Job, bool> finished;
  std::map<Job, int64_t> results;
  std::vector<Network::stRoomInfo> rooms;
  int hostStarts = 0;
  std::vector<Network::stRoomNode> joins;
  std::vector<uint32_t> keys;

 protected:
  void StartJob(Job job) override {
    started.push_back(job);
    finished[job] = false;
  }
  // A job that was not started reports finished, so it cannot hold the task up.
  bool JobFinished(Job job) override { return finished.count(job) == 0 || finished[job]; }
  int64_t JobResult(Job job) override { return results[job]; }
  std::vector<Network::stRoomInfo> ListedRooms() override { return rooms; }
  // A null node means hosting; otherwise it is the room to join. The key is recorded either way,
  // so keys[0] belongs to the first start of either kind.
  void StartTransport(const Network::stRoomNode* node, uint32_t roomKey) override {
    if (node == nullptr) {
      ++hostStarts;
    } else {
      joins.push_back(*node);
    }
    keys.push_back(roomKey);
  }
};

// Ids start at 100, which keeps an id apart from a list index in the checks. The name ends in the
// last digit of i: Room(8) is "room8", and so would Room(18) be.
Network::stRoomInfo Room(int i, bool password = false) {
  Network::stRoomInfo r;
  r.id = 100 + i;
  r.name = u"room" + std::u16string(1, static_cast<char16_t>(u'0' + i % 10));
  r.userName = u"user";
  r.comment = u"hello";
  r.playerCount = 1;
  r.type = password ? 1 : 0;
  return r;
}

class NetWorkEntryTest : public testing::Test {
 protected:
  // Some tests call TearDown and SetUp between their cases, so both have to work repeatedly within
  // one test. The folder name carries the process id and the test name, which keeps test programs
  // running side by side apart.
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("kv_entry_" + std::to_string(::getpid()) + "_" +
                                           testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "program");
    SetSaveFileOps(nullptr);
    SetSaveFolder(folder_.string() + "/");
    DestroySaveData();
    ResetSaveData(GetSaveData());
    SetDefaultKeyMap();
    KeyMaps()[0].useKeyboard = 0;  // player 1 on the pad: the buttons below drive the screens
    ResetButtonStates();
    for (int i = 0; i < kPressedKeyCount; ++i) PressedKeys()[i] = 0;
    GamePorts::Reset();
    CIngameConstant::DestroyInstance();
    DeleteSceneRequest();
    CMainTaskManager::DestroyInstance();
    CMainTaskManager::ClearSceneCreators();
    // Plain tasks stand in for the title and the stage select, so a scene request can be checked
    // without the real scenes.
    for (SceneId s : {SceneId::Title, SceneId::StageSelect}) {
      CMainTaskManager::SetSceneCreator(s, [s] { return std::make_shared<ITask>(static_cast<int32_t>(s)); });
    }
    VersionCheck::ResetForTest();
    VersionCheck::SetProgramFolder((folder_ / "program").string());  // no update address: no check
    Network::CNetworkService::ResetInstance();
    VeskDialog::Reset();
    VeskDialog::GetManager().SetFontFactory(
        [](const stVeskFontDesc& d) { return std::make_unique<CMetricDialogFont>(d.height); });
    ASSERT_TRUE(VeskDialog::Initialize());
    VeskDialog::SetFrameRateSource([] { return 0u; });
    // Made last, when the singletons it works with are in place; TearDown destroys it first for
    // the same reason.
    task_ = std::make_unique<CScriptedEntry>();
  }
  void TearDown() override {
    task_.reset();
    VeskDialog::Reset();
    Network::CNetworkService::ResetInstance();
    VersionCheck::ResetForTest();
    CMainTaskManager::DestroyInstance();
    CMainTaskManager::ClearSceneCreators();
    DeleteSceneRequest();
    CIngameConstant::DestroyInstance();
    GamePorts::Reset();
    ResetButtonStates();
    SetDefaultKeyMap();
    DestroySaveData();
    SetSaveFolder("");
    std::error_code ec;
    // The error_code form does not throw, so a folder that cannot be removed does not fail the
    // test.
    fs::remove_all(folder_, ec);
  }

  // One frame with `pressed` as player 1's newly pressed buttons.
  void Frame(uint16_t pressed = 0) {
    // Set for this update and cleared after it: a leftover value would look like a new press in
    // the next frame.
    ButtonStates()[0].pressed = pressed;
    task_->Update();
    ButtonStates()[0].pressed = 0;
  }
  // A finished check with the results of an earlier entry (port 10000, UPnP as saved).
  void CheckDoneBefore(uint16_t port = kDefaultNetPort, int32_t natType = Network::kNatFullCone) {
    Network::stNetworkSetting& s = Network::CNetworkService::GetInstance().Setting();
    // The entry takes over an earlier check when this state is there and port and UPnP option
    // match the saved ones; a difference in either sends it to phase 1 instead.
    s.natCheckState = 5;
    s.nodeInfo.natType = natType;
    s.port = port;
    s.upnpOption = GetSaveData().global.upnpEnabled;
  }
  // The first frame accepts the earlier check (phase 3), the second requests the menu and the
  // third enters it, since a screen change takes effect one frame after its request.
  void ReachMenu() {
    CheckDoneBefore();
    Frame();
    Frame();
    Frame();
    ASSERT_EQ(task_->Screen(), CNetWorkEntryTask::kScreenMenu);
  }
  // Down moves from host to join, OK requests that screen, and the next frame starts the list job.
  // The result comes after that, as starting the job clears its flag. 1 counts as success here, 0
  // as failure.
  void ReachRoomList(std::vector<Network::stRoomInfo> rooms) {
    ReachMenu();
    Frame(BUTTON_DOWN);
    Frame(BUTTON_OK);
    Frame();  // join side: the list job starts
    ASSERT_EQ(task_->Screen(), CNetWorkEntryTask::kScreenJoin);
    task_->rooms = std::move(rooms);
    task_->results[CNetWorkEntryTask::kJobRoomList] = 1;
    task_->finished[CNetWorkEntryTask::kJobRoomList] = true;
    Frame();
    ASSERT_EQ(task_->Phase(), 3);
  }
  // OK on the menu's first item requests the form. Two more frames enter and build it, up to phase
  // 2, where it waits for input.
  void ReachHostForm() {
    ReachMenu();
    Frame(BUTTON_OK);
    Frame();
    Frame();
    ASSERT_EQ(task_->Screen(), CNetWorkEntryTask::kScreenHost);
    ASSERT_EQ(task_->Phase(), 2);
  }
  // Gives null both for a dialog that is gone and for a control that is no edit box.
  static CDialogEditBox* Box(int dialog, int32_t id) {
    CDialog* d = VeskDialog::GetManager().GetDialog(dialog);
    return d ? dynamic_cast<CDialogEditBox*>(d->FindControl(id)) : nullptr;
  }
  static int ValidRows(const CNetWorkEntryTask& t) {
    int n = 0;
    for (const auto& r : t.Rows()) n += r.valid;
    return n;
  }
  SceneId Requested() { return CMainTaskManager::CreateInstance()->GetRequestedScene(); }

  fs::path folder_;
  std::unique_ptr<CScriptedEntry> task_;
};

TEST_F(NetWorkEntryTest, ASecondEntryWithTheSamePortAndUPnPSkipsTheCheck) {
  CheckDoneBefore();
  Frame();
  EXPECT_EQ(task_->Screen(), CNetWorkEntryTask::kScreenNatCheck);
  EXPECT_EQ(task_->Phase(), 3);
  // Still 5: the earlier results were taken over and no new check began.
  EXPECT_EQ(Network::CNetworkService::GetInstance().Setting().natCheckState, 5);
  Frame();
  EXPECT_EQ(task_->RequestedScreen(), CNetWorkEntryTask::kScreenMenu);
  EXPECT_FALSE(Network::CNet::GetInstance().useRendezvous);
  Frame();
  EXPECT_EQ(task_->Screen(), CNetWorkEntryTask::kScreenMenu);
}

// A check that found no way in stops on its failure screen with the reason, which the screen's lines and the
// error line put in words: what failed, where to look and, unless there is no route at all, the local services.
TEST_F(NetWorkEntryTest, AFailedCheckShowsWhatFailedAndWhereToLook) {
  struct Case {
    const char* name;
    std::string local, global;
    Network::eNatFailure want;
    std::vector<std::string> onScreen;  // each in some line
    std::vector<std::string> reported;
    bool namesTheServices;
  };
  // With the NAT type unknown, the reason follows from the addresses: no local one means no route,
  // a local one without a global one means no reply, and with both the port is closed.
  const Case cases[] = {
      {"no route", "", "", Network::eNatFailure::kNoRoute, {"No route to the internet"}, {"no route"}, false},
      {"no reply",
       "10.0.0.2",
       "",
       Network::eNatFailure::kNoCheckReply,
       {"No reply from the check service (http://check.test:10181)", "STUN server (stun.test:3478)",
        "[Service] in NetSetting.ini"},
       {"no reply from the check service (http://check.test:10181)", "[Service] in NetSetting.ini"},
       true},
      {"port closed",
       "10.0.0.2",
       "198.51.100.1",
       Network::eNatFailure::kPortClosed,
       {"UDP port 10000 is closed", "UPnP"},
       {"UDP port 10000 is closed"},
       true},
  };
  Network::stServiceHosts hosts;
  hosts.checkUrlV4 = "http://check.test:10181";
  hosts.stunServer = "stun.test:3478";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    CheckDoneBefore();
    Frame();
    ASSERT_EQ(task_->Phase(), 3);
    Network::stNodeInfo& info = Network::CNetworkService::GetInstance().Setting().nodeInfo;
    // The frame before took over a finished check. Its results are replaced here, before the next
    // frame judges them, so no real check has to run.
    info.natType = Network::kNatUnknown;
    info.localIpv4 = c.local;
    info.globalIpv4 = c.global;
    Frame();
    EXPECT_EQ(task_->Phase(), 4);
    EXPECT_EQ(task_->NatFailure(), c.want);

    // The caller passes the hosts in, so the expected addresses do not depend on the service's own
    // settings.
    const std::vector<std::string> lines = CNetWorkEntryTask::NatFailureLines(c.want, 10000, hosts);
    std::string screen;
    for (const std::string& line : lines) {
      EXPECT_LE(line.size(), 90u) << line;  // the screen's width in the network font
      screen += line + "\n";
    }
    for (const std::string& text : c.onScreen)
      EXPECT_NE(screen.find(text), std::string::npos) << text << "\n" << screen;
    const std::string report = CNetWorkEntryTask::NatFailureReport(c.want, 10000, hosts);
    // A backward search from position 0 can match there alone, so this asks whether the report
    // starts with the text.
    EXPECT_EQ(report.rfind("network: the NAT check failed: ", 0), 0u) << report;
    for (const std::string& text : c.reported)
      EXPECT_NE(report.find(text), std::string::npos) << text << "\n" << report;
    EXPECT_EQ(report.find("scripts/netservices.sh start") != std::string::npos, c.namesTheServices) << report;
  }
}

TEST_F(NetWorkEntryTest, TheCheckerSettingsDecideRendezvousAndIPv6) {
  // Restricted and symmetric NATs need the rendezvous; none and full cone do without it. IPv6 mode
  // is on for the one case with a global IPv6 address.
  struct {
    int32_t nat;
    const char* ipv6;
    bool rendezvous;
  } cases[] = {{Network::kNatNone, "", false},
               {Network::kNatFullCone, "2001:db8::1", false},
               {Network::kNatRestricted, "", true},
               {Network::kNatSymmetric, "", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nat);
    TearDown();
    SetUp();
    CheckDoneBefore(kDefaultNetPort, c.nat);
    Network::CNetworkService::GetInstance().Setting().nodeInfo.globalIpv6 = c.ipv6;
    Frame();
    Frame();
    const Network::CNet& net = Network::CNet::GetInstance();
    EXPECT_EQ(net.useRendezvous, c.rendezvous);
    EXPECT_EQ(net.ipv6Mode, std::string(c.ipv6) != "");
    EXPECT_EQ(net.ownNodeInfo.natType, c.nat);
  }
}

TEST_F(NetWorkEntryTest, AChangedPortOrUPnPOptionRunsTheCheckAgain) {
  // The finished check was made for the default port, but the settings now say 12345, so the check
  // starts over and its state drops from 5 to 0.
  ASSERT_EQ(WriteNetSettingPort(12345), 0);
  CheckDoneBefore(kDefaultNetPort);
  Frame();
  EXPECT_EQ(task_->Phase(), 1);
  EXPECT_EQ(task_->Port(), 12345);
  EXPECT_EQ(Network::CNetworkService::GetInstance().Setting().natCheckState, 0);

  TearDown();
  SetUp();
  CheckDoneBefore();
  // The opposite of the saved option, whichever that is, so this part does not depend on the
  // default.
  Network::CNetworkService::GetInstance().Setting().upnpOption = GetSaveData().global.upnpEnabled ? 0 : 1;
  Frame();
  EXPECT_EQ(task_->Phase(), 1);
}

TEST_F(NetWorkEntryTest, TheMenuLeadsToHostJoinOrTheTitle) {
  ReachMenu();
  EXPECT_NE(task_->Dialog(), 0);
  Frame(BUTTON_OK);
  EXPECT_EQ(task_->RequestedScreen(), CNetWorkEntryTask::kScreenHost);

  TearDown();
  SetUp();
  ReachMenu();
  Frame(BUTTON_DOWN);
  Frame(BUTTON_OK);
  EXPECT_EQ(task_->RequestedScreen(), CNetWorkEntryTask::kScreenJoin);

  TearDown();
  SetUp();
  ReachMenu();
  Frame(BUTTON_CANCEL);
  EXPECT_EQ(Requested(), SceneId::Title);
}

TEST_F(NetWorkEntryTest, NineRoomsMakeTwoPages) {
  std::vector<Network::stRoomInfo> rooms;
  // Eight rows fit a page, so nine rooms leave one for page 1. The cursor's limit is the row count
  // less one: 7, then 0. A row's room is its index in the whole list (8), not on the page. Right
  // on the last page and left on the first change nothing.
  for (int i = 0; i < 9; ++i) rooms.push_back(Room(i));
  ReachRoomList(rooms);
  EXPECT_EQ(task_->Page(), 0);
  EXPECT_EQ(ValidRows(*task_), 8);
  EXPECT_EQ(task_->Cursor().max, 7);
  Frame(BUTTON_RIGHT);
  EXPECT_EQ(task_->Page(), 1);
  EXPECT_EQ(ValidRows(*task_), 1);
  EXPECT_EQ(task_->Rows()[0].room, 8);
  EXPECT_EQ(task_->Rows()[0].name, "room8");
  EXPECT_EQ(task_->Cursor().max, 0);
  Frame(BUTTON_RIGHT);
  EXPECT_EQ(task_->Page(), 1);
  Frame(BUTTON_LEFT);
  EXPECT_EQ(task_->Page(), 0);
  Frame(BUTTON_LEFT);
  EXPECT_EQ(task_->Page(), 0);
}

// The lobby's texts come from other players: a row never holds more than the host form allows.
TEST_F(NetWorkEntryTest, RowsCutTheLobbysTextsAndShowTheRoomsFlags) {
  Network::stRoomInfo room = Room(0, true);
  // Each text is longer than its limit: 12 characters for the name, 20 for the comment, 8 for the
  // user name. The cut goes by count alone, so "someone " keeps its space.
  room.name = std::u16string(5000, u'n');
  room.comment = std::u16string(300, u'c');
  room.userName = u"someone long";
  room.difficulty = 1;
  room.joinable = 2;
  room.playerCount = 3;
  ReachRoomList({room});
  const CNetWorkEntryTask::stRow& row = task_->Rows()[0];
  EXPECT_EQ(row.name, std::string(12, 'n'));
  EXPECT_EQ(row.comment, std::string(20, 'c'));
  EXPECT_EQ(row.userName, "someone ");
  EXPECT_EQ(row.players, "3");
  EXPECT_EQ(row.battle, 1);
  EXPECT_EQ(row.password, 1);
  EXPECT_EQ(row.joinable, 2);
  EXPECT_FALSE(task_->Rows()[1].valid);
}

TEST_F(NetWorkEntryTest, AnEmptyListOnlyLeaves) {
  ReachRoomList({});
  // There is no room to choose, so OK leaves the task in the list phase.
  Frame(BUTTON_OK);
  EXPECT_EQ(task_->Phase(), 3);
  Frame(BUTTON_CANCEL);
  EXPECT_EQ(task_->RequestedScreen(), CNetWorkEntryTask::kScreenMenu);
}

TEST_F(NetWorkEntryTest, AFailedListReturnsToTheMenu) {
  ReachMenu();
  Frame(BUTTON_DOWN);
  Frame(BUTTON_OK);
  Frame();
  // A failed job, unlike a list that is merely empty, does not open the list but asks for the
  // menu.
  task_->results[CNetWorkEntryTask::kJobRoomList] = 0;
  task_->finished[CNetWorkEntryTask::kJobRoomList] = true;
  Frame();
  EXPECT_EQ(task_->RequestedScreen(), CNetWorkEntryTask::kScreenMenu);
}

TEST_F(NetWorkEntryTest, APasswordWithASpaceOrNothingIsIgnored) {
  ReachRoomList({Room(0, true)});
  Frame(BUTTON_OK);  // phase 4
  Frame();           // 5: the password box
  Frame();           // 6
  ASSERT_EQ(task_->Phase(), 6);
  const int d = task_->Dialog();
  ASSERT_NE(d, 0);
  EXPECT_TRUE(Box(d, 0)->IsPasswordMode());
  // Nothing typed, a space, a hyphen and a half-width kana all leave the box open in phase 6; the
  // letters and digits below pass.
  for (const char16_t* text : {u"", u"ab c", u"ab-1", u"ｱ"}) {
    VeskDialog::SetText(d, 0, text);
    Frame(BUTTON_OK);
    EXPECT_EQ(task_->Phase(), 6);
  }
  EXPECT_EQ(task_->started.size(), 1u);  // only the list
  VeskDialog::SetText(d, 0, u"abc123");
  // Accepting closes the dialog, hands the password to the node request and starts the job. The
  // chosen room is Room(0), hence id 100.
  Frame(BUTTON_OK);
  EXPECT_EQ(task_->Phase(), 7);
  EXPECT_EQ(task_->Dialog(), 0);
  EXPECT_EQ(task_->started.back(), CNetWorkEntryTask::kJobRoomNode);
  EXPECT_EQ(Network::CNetworkService::GetInstance().RoomNode().node.password, u"abc123");
  EXPECT_EQ(Network::CNetworkService::GetInstance().Setting().room.id, 100);
}

TEST_F(NetWorkEntryTest, NodeErrorsLeadBackToThePasswordOrTheList) {
  // -4 leads back to the password box in phase 5, the other two to phase 1 of the join screen.
  struct {
    int64_t error;
    int32_t phase;
  } cases[] = {{-4, 5}, {-2, 1}, {-1000, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    TearDown();
    SetUp();
    ReachRoomList({Room(0)});
    Frame(BUTTON_OK);
    // The room has no password, so the box phases 5 and 6 are skipped and the node job starts in
    // phase 7.
    Frame();
    ASSERT_EQ(task_->Phase(), 7);
    task_->results[CNetWorkEntryTask::kJobRoomNode] = c.error;
    task_->finished[CNetWorkEntryTask::kJobRoomNode] = true;
    Frame();
    EXPECT_EQ(task_->Phase(), 8);
    EXPECT_EQ(task_->ErrorCode(), c.error);
    // A frame without a press: the error stays up until a button answers it.
    Frame();
    EXPECT_EQ(task_->Phase(), 8);
    Frame(BUTTON_CANCEL);
    EXPECT_EQ(task_->Phase(), c.phase);
  }
}

TEST_F(NetWorkEntryTest, AJoinerConnectsWithTheRoomKeyAndWaits) {
  ReachRoomList({Room(0), Room(1)});
  Frame(BUTTON_DOWN);
  Frame(BUTTON_OK);
  Frame();
  ASSERT_EQ(task_->Phase(), 7);
  // Stands for the answer of the node job, which the scripted task does not run; the transport
  // gets its address from here.
  Network::CNetworkService::GetInstance().RoomNode().node.host = "127.0.0.1";
  Network::CNetworkService::GetInstance().RoomNode().node.port = 4567;
  // The job's positive result is the room key itself, so 77 must reach the transport unchanged.
  task_->results[CNetWorkEntryTask::kJobRoomNode] = 77;
  task_->finished[CNetWorkEntryTask::kJobRoomNode] = true;
  Frame();
  EXPECT_EQ(task_->Phase(), 9);
  ASSERT_EQ(task_->joins.size(), 1u);
  EXPECT_EQ(task_->joins[0].port, 4567);
  EXPECT_EQ(task_->keys[0], 77u);
  EXPECT_EQ(task_->ChosenRow().room, 1);
  CIngameConstant& run = *CIngameConstant::GetInstance();
  EXPECT_EQ(run.network, 1);
  EXPECT_EQ(run.lobby, 0);
  EXPECT_EQ(run.networkPhase, CIngameConstant::kNetScreens);
  // The counter stands still until the network phase is ready and then counts once a frame: 0
  // here, 2 after the two frames below.
  Frame();
  EXPECT_EQ(task_->WaitCounter(), 0u);
  run.networkPhase = CIngameConstant::kNetReady;  // the game shell: the join is complete
  Frame();
  Frame();
  EXPECT_EQ(task_->WaitCounter(), 2u);
}

TEST_F(NetWorkEntryTest, TheHostFormRegistersWithACleanPasswordOnly) {
  ASSERT_EQ(WriteNetSettingRoomName(u"old room"), 0);
  ReachHostForm();
  // In this dialog control 0 is the name, 1 the comment and 2 the password. The name and comment
  // boxes allow 12 and 20 characters, the same limits a room row is cut to.
  const int d = task_->Dialog();
  EXPECT_EQ(std::u16string(VeskDialog::GetText(d, 0)), u"old room");
  EXPECT_TRUE(Box(d, 2)->IsPasswordMode());
  EXPECT_EQ(Box(d, 2)->GetMaxLength(), 8);
  EXPECT_EQ(Box(d, 0)->GetMaxLength(), 12);
  EXPECT_EQ(Box(d, 1)->GetMaxLength(), 20);
  EXPECT_EQ(CIngameConstant::GetInstance()->lobby, 1);

  VeskDialog::SetText(d, 0, u"my room");
  // The space makes the password unusable: the form stays open, puts the focus on that box and
  // starts no job.
  VeskDialog::SetText(d, 2, u"pa ss");
  Frame(BUTTON_OK);
  EXPECT_EQ(task_->Phase(), 2);
  EXPECT_EQ(VeskDialog::GetFocusControl(d), 2);
  EXPECT_TRUE(task_->started.empty());

  VeskDialog::SetText(d, 2, u"pass1");
  Frame(BUTTON_OK);
  EXPECT_EQ(task_->Phase(), 3);
  ASSERT_EQ(task_->started.size(), 1u);
  EXPECT_EQ(task_->started[0], CNetWorkEntryTask::kJobRegister);
  // The texts are kept in the settings for the next form. The room's type becomes 1 because a
  // password was given.
  EXPECT_EQ(ReadNetSettingRoomName(), u"my room");
  EXPECT_EQ(ReadNetSettingRoomPass(), u"pass1");
  const Network::stRoomInfo& room = Network::CNetworkService::GetInstance().Setting().room;
  EXPECT_EQ(room.name, u"my room");
  EXPECT_EQ(room.type, 1);
}

// On a full disk the room's texts are not kept for the next form: that is said once (a log line with the file and
// the system's reason, echoed on standard error, and the notice band), the file keeps the texts it had, and the
// room is registered with the texts typed all the same.
TEST_F(NetWorkEntryTest, RoomSettingsThatCannotBeWrittenAreToldOnceAndTheRoomIsStillRegistered) {
  class CFullDisk : public CPosixFileOps {
   public:
    int WriteFile(const std::string&, const uint8_t*, size_t) override { return ENOSPC; }
  } full;
  ASSERT_EQ(WriteNetSettingRoomName(u"old room"), 0);
  ASSERT_EQ(WriteNetSettingRoomComment(u"old words"), 0);
  std::vector<uint8_t> before;
  // Compares raw bytes, at most 65536 of them, so a change that the text readers would not show is
  // found as well.
  ASSERT_EQ(PosixFileOps().ReadFile(NetSettingPath(), 1 << 16, &before), 0);
  ReachHostForm();
  const int d = task_->Dialog();
  VeskDialog::SetText(d, 0, u"my room");
  VeskDialog::SetText(d, 1, u"hi");
  VeskDialog::SetText(d, 2, u"pass1");
  ClearSaveNotice();
  SetSaveFileOps(&full);
  // One frame holds both the failed save and the start of the registration, so the message and the
  // phase checked below come from the same press.
  const std::string said = LogErrorsOf([this] { Frame(BUTTON_OK); });
  // Put back before the object goes out of scope, since a raw pointer to it was handed over.
  SetSaveFileOps(nullptr);
  EXPECT_EQ(said, "kv: room settings: " + NetSettingPath() + " was not written: " + std::strerror(ENOSPC) +
                      "; the room is hosted with the texts typed; the file keeps what it had\n");
  std::vector<uint8_t> after;
  ASSERT_EQ(PosixFileOps().ReadFile(NetSettingPath(), 1 << 16, &after), 0);
  EXPECT_EQ(after, before);
  EXPECT_EQ(ReadNetSettingRoomName(), u"old room");
  EXPECT_EQ(SaveNoticeLines(), (std::vector<std::string>{"The room settings were NOT saved: " +
                                                             std::string(std::strerror(ENOSPC)) + ".",
                                                         "Not written: NetSetting.ini (see the log)."}));
  ClearSaveNotice();
  EXPECT_EQ(task_->Phase(), 3);
  ASSERT_EQ(task_->started.size(), 1u);
  EXPECT_EQ(task_->started[0], CNetWorkEntryTask::kJobRegister);
  const Network::stRoomInfo& room = Network::CNetworkService::GetInstance().Setting().room;
  EXPECT_EQ(room.name, u"my room");
  EXPECT_EQ(room.comment, u"hi");
  EXPECT_EQ(room.password, u"pass1");
}

TEST_F(NetWorkEntryTest, ARefusedRoomReturnsToTheFormOrTheMenu) {
  // Both errors wait in phase 4 for OK. After -3 the form is built again and ends up in phase 2;
  // -5 returns to the menu.
  struct {
    int64_t error;
    int32_t screen;
    int32_t phase;
  } cases[] = {{-3, CNetWorkEntryTask::kScreenHost, 1}, {-5, CNetWorkEntryTask::kScreenMenu, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    TearDown();
    SetUp();
    ReachHostForm();
    Frame(BUTTON_OK);
    task_->results[CNetWorkEntryTask::kJobRegister] = c.error;
    task_->finished[CNetWorkEntryTask::kJobRegister] = true;
    Frame();
    EXPECT_EQ(task_->Phase(), 4);
    Frame(BUTTON_OK);
    Frame();
    EXPECT_EQ(task_->Screen(), c.screen);
    if (c.screen == CNetWorkEntryTask::kScreenHost) {
      EXPECT_EQ(task_->Phase(), 2);
    }
  }
}

TEST_F(NetWorkEntryTest, ARegisteredRoomStartsHostingAndTheStageSelect) {
  ReachHostForm();
  Frame(BUTTON_OK);
  // A host's key comes from the registered room, not from the job's result as it does for a
  // joiner; the 9 below just counts as success.
  Network::CNetworkService::GetInstance().Setting().room.roomKey = 4242;
  task_->results[CNetWorkEntryTask::kJobRegister] = 9;
  task_->finished[CNetWorkEntryTask::kJobRegister] = true;
  Frame();
  EXPECT_EQ(task_->hostStarts, 1);
  EXPECT_EQ(task_->keys[0], 4242u);
  CIngameConstant& run = *CIngameConstant::GetInstance();
  EXPECT_EQ(run.network, 1);
  EXPECT_EQ(run.lobby, 1);
  EXPECT_EQ(run.present[0], 1);
  EXPECT_EQ(run.networkPhase, CIngameConstant::kNetPlaying);
  EXPECT_EQ(run.GetPlayerSlot(1), 0);
  EXPECT_EQ(GetSaveData().currentSlot, 2);
  EXPECT_EQ(Requested(), SceneId::StageSelect);
}

TEST(NetWorkEntryMeasure, RowsAreMeasuredGlyphByGlyph) {
  // Glyphs: 'A' 10 wide, the two-byte "あ" 20; anything else has none. Font size 16.
  const auto glyph = [](const char* c) {
    if (c[0] == 'A') return 10;
    // Comparing the whole string works because the callback is given one character at a time,
    // ended by a null.
    if (std::string(c) == "\x82\xA0") return 20;
    return -1;
  };
  // Neighbouring glyphs are 1 apart: "AA" is 10 + 1 + 10 = 21. A space or a character without a
  // glyph takes 8, half the font size: "A A" is 10 + 8 + 1 + 10 = 29 and "A?" is 18. A tab takes
  // 64, and a backspace takes 16 off: 21 - 16 = 5. A line break starts the width again, so "AA\nA"
  // gives the 10 of its last line. CR and LF add 16 to the height each, 32 for the pair; a single
  // line has height 0.
  struct {
    std::string text;
    float width;
    float height;
  } cases[] = {
      {"", 0, 0},
      {"A", 10, 0},
      {"AA", 21, 0},
      {"A\x82\xA0", 31, 0},
      {"A A", 29, 0},
      {"A?", 18, 0},
      {"\tA", 74, 0},
      {"AA\b", 5, 0},
      {"AA\nA", 10, 16},
      {"A\r\nAA", 21, 32},
      {"\x82\xA0\x82\xA0", 41, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // No case expects -1, so an output that is left unset is noticed.
    float w = -1, h = -1;
    CNetWorkEntryTask::MeasureText(c.text, 16, glyph, &w, &h);
    EXPECT_FLOAT_EQ(w, c.width);
    EXPECT_FLOAT_EQ(h, c.height);
  }
}

}  // namespace

namespace {

// The real lobby jobs against the lobby stand-in; only the transport stays out.
class CLobbyEntry : public CNetWorkEntryTask {
 public:
  int hostStarts = 0;
  std::vector<Network::stRoomNode> joins;
  std::vector<uint32_t> keys;

 protected:
  // Records as the scripted task does, but the job functions are not overridden here and do their
  // real work.
  void StartTransport(const Network::stRoomNode* node, uint32_t roomKey) override {
    if (node == nullptr) {
      ++hostStarts;
    } else {
      joins.push_back(*node);
    }
    keys.push_back(roomKey);
  }
};

class NetWorkEntryLobbyTest : public NetWorkEntryTest {
 protected:
  void SetUp() override {
    NetWorkEntryTest::SetUp();
    ASSERT_GT(lobby_.port(), 0) << "the lobby stand-in did not start";
    Network::CNetworkService& service = Network::CNetworkService::GetInstance();
    // Set after the base's SetUp, which makes the network service anew and would undo these
    // values.
    service.hosts.lobbyUrl = lobby_.base();
    service.productCode = 0x100000007ull;
    ASSERT_TRUE(Network::SetNetworkUUID("0b0a4c1e-6a53-4f0e-9c1d-3a2b1c0d9e8f"));
    // This is the address the host gives the lobby; the joiner must later get the same host and
    // port back.
    Network::stNodeInfo& own = service.Setting().nodeInfo;
    own.userName = "host";
    own.globalIpv4 = "127.0.0.1";
    own.localIpv4 = "127.0.0.1";
    own.globalIpv4Port = kDefaultNetPort;
    own.localPort = kDefaultNetPort;
    // Short enough that several refreshes would fall into the 200 ms the closing test waits.
    service.RoomRegister().refreshPeriodMs = 50;
    CheckDoneBefore();
  }

  // At least one frame, then frames until `done`, at most 10 s (the jobs run on their own threads).
  template <class T, class F>
  bool FramesUntil(T& task, F done, uint16_t pressed = 0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The press goes to the first frame alone, as the variable is cleared inside the loop. The
    // deadline turns a hanging job into a false result, and the short sleep gives the job threads
    // time to run.
    do {
      if (std::chrono::steady_clock::now() > end) return false;
      ButtonStates()[0].pressed = pressed;
      task.Update();
      ButtonStates()[0].pressed = 0;
      pressed = 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (!done());
    return true;
  }

  // Through the menu's item `item` with the real jobs.
  void Enter(CLobbyEntry& task, int item) {
    ASSERT_TRUE(FramesUntil(task, [&] { return task.Screen() == CNetWorkEntryTask::kScreenMenu; }))
        << "screen " << task.Screen() << " phase " << task.Phase();
    // The predicate is true at once, so this is a single frame with Down pressed.
    if (item == 1)
      FramesUntil(
          task, [] { return true; }, BUTTON_DOWN);
    // One bare frame, not a wait: the callers wait for the phase they need.
    ButtonStates()[0].pressed = BUTTON_OK;
    task.Update();
    ButtonStates()[0].pressed = 0;
  }

  void HostRoom(CLobbyEntry& host) {
    ASSERT_EQ(WriteNetSettingRoomName(u"lab room"), 0);
    ASSERT_NO_FATAL_FAILURE(Enter(host, 0));
    ASSERT_TRUE(FramesUntil(host, [&] { return host.Phase() == 2; }))
        << "screen " << host.Screen() << " phase " << host.Phase();
    ButtonStates()[0].pressed = BUTTON_OK;
    host.Update();
    ButtonStates()[0].pressed = 0;
    // Phase 4, the error phase, ends the wait too, so a refused registration is reported with its
    // code and not as a timeout.
    ASSERT_TRUE(FramesUntil(host, [&] { return host.hostStarts == 1 || host.Phase() == 4; }));
    ASSERT_EQ(host.hostStarts, 1) << "register error " << host.ErrorCode();
  }

  // As a member it lives from before SetUp until after TearDown, so the lobby is still there when
  // the network service is reset.
  LobbyStandIn lobby_;
};

TEST_F(NetWorkEntryLobbyTest, AJoinerFindsTheHostedRoomAndGetsItsKey) {
  CLobbyEntry host;
  // An ASSERT in a helper leaves just that helper; this macro makes its failure end the test as
  // well.
  ASSERT_NO_FATAL_FAILURE(HostRoom(host));
  // Host and joiner share one network service in this process, so the key is copied out before the
  // joiner works with it.
  const uint32_t hostKey = host.keys[0];
  EXPECT_EQ(lobby_.Count("register_room.php"), 1);

  CLobbyEntry joiner;
  ASSERT_NO_FATAL_FAILURE(Enter(joiner, 1));
  // A failed list shows as a request for another screen, which ends the wait early.
  ASSERT_TRUE(FramesUntil(joiner, [&] { return joiner.Phase() == 3 || joiner.RequestedScreen() != 2; }));
  ASSERT_EQ(joiner.Phase(), 3) << "the list job failed";
  ASSERT_EQ(joiner.Rooms().size(), 1u);
  EXPECT_EQ(joiner.Rows()[0].name, "lab room");
  ButtonStates()[0].pressed = BUTTON_OK;
  joiner.Update();
  ButtonStates()[0].pressed = 0;
  ASSERT_TRUE(FramesUntil(joiner, [&] { return joiner.Phase() == 9 || joiner.Phase() == 8; }));
  ASSERT_EQ(joiner.Phase(), 9) << "node error " << joiner.ErrorCode();
  ASSERT_EQ(joiner.joins.size(), 1u);
  EXPECT_EQ(joiner.joins[0].host, "127.0.0.1");
  EXPECT_EQ(joiner.joins[0].port, kDefaultNetPort);
  EXPECT_EQ(joiner.keys[0], hostKey);
}

TEST_F(NetWorkEntryLobbyTest, ClosingAHostedRoomSendsOneCloseAndNoRefreshFollows) {
  CLobbyEntry host;
  ASSERT_NO_FATAL_FAILURE(HostRoom(host));
  Network::CNetworkService& service = Network::CNetworkService::GetInstance();
  ASSERT_TRUE(service.RoomRegister().Refreshing());
  CNetWorkCloseTask close;
  close.Update();
  ASSERT_TRUE(close.ClosedRoom());
  // The close request runs on its own thread, so the lobby's count is not settled until it has
  // finished.
  ASSERT_TRUE(WaitFinished(service.RoomCloser(), std::chrono::seconds(10)));
  EXPECT_EQ(lobby_.Count("close_room.php"), 1);
  // Counted after the close. With a 50 ms period, refreshing that went on would add about four
  // during the wait below.
  const int refreshes = lobby_.Count("reflash_room.php");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(lobby_.Count("reflash_room.php"), refreshes);
  EXPECT_NE(lobby_.Log().find("\"close_room.php\""), std::string::npos);
  // The room is closed already, so a further update must not send a second request.
  close.Update();
  EXPECT_EQ(lobby_.Count("close_room.php"), 1);
}

}  // namespace
