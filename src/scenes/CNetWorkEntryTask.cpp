/*
 * Runs the screens between the title and a network game: the NAT check, the mode menu, the room
 * list for joining and the form for hosting. Each screen is a state machine over phase_; a new
 * screen is asked for through requestedScreen_ and begins at phase 0 in the next Update. Lobby
 * requests run in the network service and are polled frame by frame, and the transport starts once
 * the lobby has answered without an error. Dialog callbacks hand their input over through enter_,
 * which lasts for one Update. Draw chooses its pictures from the same screen and phase.
 */
#include "src/scenes/CNetWorkEntryTask.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "engine/core/VeskLaunchOptions.h"
#include "engine/core/VeskLog.h"
#include "engine/core/VeskSettings.h"
#include "engine/dialog/VeskDialog.h"
#include "engine/font/VeskFontSprite.h"
#include "engine/graphics/VeskSimple.h"
#include "engine/graphics/VeskSprite.h"
#include "src/Network/CNet/CNet.h"
#include "src/Network/CNet/CNetGlue.h"
#include "src/Network/CNetGameStart.h"
#include "src/Network/CNetworkService.h"
#include "src/Network/NetSetting.h"
#include "src/shell/ButtonState.h"
#include "src/shell/CMainTaskManager.h"
#include "src/shell/CSceneRequest.h"
#include "src/shell/GamePorts.h"
#include "src/shell/ImageSlots.h"
#include "src/shell/KeyMap.h"
#include "src/shell/SaveData.h"
#include "src/shell/SaveNotice.h"
#include "src/shell/SoundRequest.h"
#include "src/shell/TextBand.h"
#include "src/shell/VersionCheck.h"
#include "src/shell/VeskMain.h"
#include "src/stage/CIngameConstant.h"

namespace {

constexpr int32_t kSoundDecide = 0;
constexpr int kBackSlot = 3;
constexpr int kBorderSlot = 4;
constexpr int kZigzagSlot = 6;
constexpr int kStripSlot = 7;
constexpr int kPartsSlot = 8;
constexpr int kPictureSlot = 9;
constexpr float kDepth = 32767.0f;
// The scrolling layers' source heights, at which their offsets wrap. Both exceed the screen's 576
// lines, so two copies one height apart cover it at every offset.
constexpr float kBorderHeight = 686.0f;
constexpr float kZigzagHeight = 738.0f;

// Virtual-key codes of the pressed-key table.
constexpr int kVkReturn = 0x0D;
constexpr int kVkEscape = 0x1B;
constexpr int kVkSpace = 0x20;

// Control ids of the dialogs.
constexpr int32_t kNameBox = 0;
// The three box ids run from 0 without a gap: OnDialogEvent tests them as a range, and DrawHost
// uses the focused id as an index into its table of box positions.
constexpr int32_t kCommentBox = 1;
constexpr int32_t kPasswordBox = 2;
constexpr int32_t kSubmitButton = 3;
// Shares the value 0 with kNameBox, which is why OnDialogEvent looks at the screen before it looks
// at the id.
constexpr int32_t kJoinPasswordBox = 0;

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kInk = 0xFF141028u;

// Where the pieces of the network art lie: image slot 8 (parts) and 9 (full-screen pictures). The sample
// data's generator (tools/gen_network_images.py) draws them at these places.
struct stPart {
  float x, y, w, h;
};
constexpr stPart kItemHost{0, 0, 240, 58};
constexpr stPart kItemJoin{240, 0, 240, 58};
constexpr stPart kItemCursor{480, 0, 244, 62};
constexpr stPart kInfoPanel{0, 64, 442, 207};
constexpr stPart kPortOpen{442, 64, 404, 96};
constexpr stPart kPortClosed{442, 160, 404, 96};
constexpr stPart kRowBar{0, 272, 879, 54};
constexpr stPart kRowBarBlocked{0, 326, 879, 54};
constexpr stPart kRowCursor{0, 380, 879, 54};
constexpr stPart kLockMark{880, 272, 32, 32};
constexpr stPart kFocusMarker{880, 304, 26, 26};
constexpr stPart kButtonFace{0, 434, 244, 62};
constexpr stPart kButtonFaceLit{244, 434, 244, 62};
// Message panels, 460 x 120, two a row from y = 520.
enum eMessage { kMsgNatFailed, kMsgNewer, kMsgPassword, kMsgWrongPassword, kMsgError, kMsgRoomRefused, kMsgConnected };
// The enum's order is the layout in the art: even values lie in the left column, odd ones in the
// right. kMsgWrongPassword is 3, so column 1 and row 1 give x = 464, y = 520 + 124 = 644.
constexpr stPart MessagePanel(int m) { return stPart{464.0f * (m % 2), 520.0f + 124.0f * (m / 2), 460, 120}; }
// Centres a panel on the 1024 x 576 screen: (1024 - 460) / 2 = 282 and (576 - 120) / 2 = 228.
constexpr float kMessageX = 282.0f;
constexpr float kMessageY = 228.0f;
// Full-screen pictures in slot 9.
constexpr stPart kPicChecking{0, 0, 1024, 576};
constexpr stPart kPicConnecting{1024, 0, 1024, 576};
constexpr stPart kPicMenu{0, 576, 1024, 576};
constexpr stPart kPicList{1024, 576, 1024, 576};
constexpr stPart kPicHost{0, 1152, 1024, 576};

constexpr const char* kBattleText = "ばとる！";
constexpr const char* kFriendlyText = "なかよし";

// Squares of one image slot at their source size.
class CPainter {
 public:
  // The painter's lifetime is the batch: it opens here and is rendered in the destructor. What
  // lies on top therefore depends on when painters end; a temporary is rendered at the end of its
  // statement, before a painter declared after it.
  explicit CPainter(int slot) : slot_(slot), image_(GetImageSlot(slot)) {
    if (Ready()) BeginImageSlot(slot_);
  }
  ~CPainter() {
    if (!Ready()) return;
    EndImageSlot(slot_);
    RenderImageSlot(slot_);
  }
  CPainter(const CPainter&) = delete;
  CPainter& operator=(const CPainter&) = delete;

  void Put(const stPart& p, float x, float y) {
    if (!Ready()) return;
    const stRect2D source{p.x, p.y, p.w, p.h};
    const stRect2D destination{x, y, p.w, p.h};
    VeskSprite::DrawSquare(image_->sprite, destination, kDepth, &source, kWhite, 1);
  }

 private:
  // With the image or its sprite absent, construction, Put and destruction all do nothing, so a
  // screen without its art still runs.
  bool Ready() const { return image_ != nullptr && image_->sprite != nullptr; }
  int slot_;
  stImageSlot* image_;
};

// Player 1's mapping decides. With the keyboard, the keys mapped to OK and cancel can also be
// letters typed into a box, so the forms hold those buttons back.
bool KeyboardMode() { return KeyMaps()[0].useKeyboard == 1; }

bool KeyPressed(int virtualKey) { return WasKeyPressed(virtualKey); }

bool IsAsciiAlnum(const std::u16string& text) { return Network::IsAlnumText(text.c_str()); }

CIngameConstant& Run() { return *CIngameConstant::Create(); }

// --settle-network: a frame waits here for the check or the lobby request instead of coming back to it, so a
// scripted headless run meets every screen at the same frame whatever the network's pace.
bool Settles() { return Vesk::GetLaunchOptions().settleNetwork; }

template <class Done>
void Settle(Done done) {
  // Without the option this returns at once, so callers test the condition again afterwards and
  // leave the frame if it does not hold. With it, the thread polls every 2 ms until done() is
  // true; there is no time limit here.
  if (!Settles()) return;
  while (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

}  // namespace

CNetWorkEntryTask::CNetWorkEntryTask(int32_t id) : ITask(id) {}

// The dialogs' event callbacks capture this task, so a dialog must not outlive it.
CNetWorkEntryTask::~CNetWorkEntryTask() { ReleaseDialog(); }

// Measures a Shift-JIS text. Glyphs after the first of a line get one extra pixel: at size 16,
// "AB" with glyphs 8 wide gives 8 + 9 = 17, and "A B" gives 8 + 8 + 9 = 25. A line break resets
// the width, so *width belongs to the last line, while *height grows by one font size per break
// and stays 0 for a text without one.
void CNetWorkEntryTask::MeasureText(const std::string& sjis, int fontSize,
                                    const std::function<int(const char*)>& glyphWidth, float* width, float* height) {
  float w = 0.0f;
  float h = 0.0f;
  bool first = true;
  const float size = static_cast<float>(fontSize);
  for (size_t i = 0; i < sjis.size();) {
    const auto lead = static_cast<unsigned char>(sjis[i]);
    // A lead byte at the very end of the text has no partner and is taken as a single character,
    // which keeps the read of i + 1 inside the string.
    const bool twoBytes = ((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC)) && i + 1 < sjis.size();
    const size_t length = twoBytes ? 2 : 1;
    char character[3] = {sjis[i], twoBytes ? sjis[i + 1] : '\0', '\0'};
    i += length;
    if (length == 1 && (lead == '\r' || lead == '\n')) {
      w = 0.0f;
      h += size;
      first = true;
      continue;
    }
    if (length == 1 && lead == '\t') {
      w += 4.0f * size;
      continue;
    }
    if (length == 1 && lead == '\b') {
      w -= size;
      continue;
    }
    // A space is not looked up. It takes the same path as a character without a glyph: half the
    // font size, no extra pixel, and first unchanged.
    const int glyph = (length == 1 && lead == ' ') ? -1 : glyphWidth(character);
    if (glyph < 0) {
      w += size / 2.0f;
      continue;
    }
    w += static_cast<float>(glyph) + (first ? 0.0f : 1.0f);
    first = false;
  }
  *width = w;
  *height = h;
}

void CNetWorkEntryTask::Init() {
  CIngameConstant::Create();
  CIngameConstant::GetInstance()->SyncPlayMode();
  requestedScreen_ = kScreenNatCheck;
  GetSceneRequest()->Start(CSceneRequest::kFadeIn, 0);
}

void CNetWorkEntryTask::Update() {
  ITask::Update();
  // A requested screen begins here and not at the moment of the request, so the rest of the
  // requesting Update and the Draw that follows still work with the old screen and phase.
  if (requestedScreen_ != screen_) {
    screen_ = requestedScreen_;
    phase_ = 0;
    phaseFrames_ = 0;
  }
  // Counted before the screen runs: a phase set by SetPhase sees 0 if the same Update falls
  // through into it, and 1 in the next Update.
  ++phaseFrames_;
  switch (screen_) {
    case kScreenNatCheck:
      UpdateNatCheck();
      break;
    case kScreenMenu:
      UpdateMenu();
      break;
    case kScreenJoin:
      UpdateJoin();
      break;
    case kScreenHost:
      UpdateHost();
      break;
    default:
      break;
  }
  // Dropped whether or not the phase read it, so an Enter or click from one phase cannot submit a
  // form that opens later.
  enter_ = false;
}

// Changes the members and nothing else. The running case carries on after the call, so callers
// return or fall through on purpose.
void CNetWorkEntryTask::SetPhase(int32_t phase) {
  phase_ = phase;
  phaseFrames_ = 0;
}

void CNetWorkEntryTask::ReleaseDialog() {
  // 0 stands for no dialog, so this may be called at any time, also twice in a row.
  if (dialog_ == 0) return;
  VeskDialog::Release(dialog_);
  dialog_ = 0;
}

void CNetWorkEntryTask::OnDialogEvent(uint32_t event, int32_t id) {
  // The join side has a single box, where Enter submits. On the host form Enter in a box moves the
  // focus on, and the button's click submits. Submitting just sets enter_: the work is left to the
  // next Update, so the password dialog is not released from inside its own callback.
  if (screen_ == kScreenJoin) {
    if (event == kEventEnter && id == kJoinPasswordBox) enter_ = true;
    return;
  }
  if (event == kEventEnter && id >= kNameBox && id <= kPasswordBox) {
    VeskDialog::CycleFocus(dialog_, true);
  } else if (event == kEventClicked && id == kSubmitButton) {
    enter_ = true;
  }
}

bool CNetWorkEntryTask::OkPressed() const { return Network::IsMenuButtonPressed(BUTTON_OK); }
bool CNetWorkEntryTask::CancelPressed() const { return Network::IsMenuButtonPressed(BUTTON_CANCEL); }
bool CNetWorkEntryTask::AnyDismissPressed() const {
  // The plain keys count besides the mapped buttons, so a panel can be closed from the keyboard
  // even while player 1 is set to a pad.
  return OkPressed() || CancelPressed() || KeyPressed(kVkSpace) || KeyPressed(kVkReturn) || KeyPressed(kVkEscape);
}

// --- The lobby and the transport ------------------------------------------------------------------

void CNetWorkEntryTask::StartJob(eLobbyJob job) {
  // The jobs take their input from the service, not from arguments: Setting().room and
  // RoomNode().node.password have to be filled in before the call. Afterwards JobFinished is
  // polled, and JobResult is read once it returns true.
  Network::CNetworkService& service = Network::CNetworkService::GetInstance();
  switch (job) {
    case kJobRoomList:
      service.RoomList().Start();
      break;
    case kJobRoomNode:
      service.RoomNode().Start();
      break;
    case kJobRegister:
      service.RoomRegister().Start();
      break;
  }
}

bool CNetWorkEntryTask::JobFinished(eLobbyJob job) {
  Network::CNetworkService& service = Network::CNetworkService::GetInstance();
  switch (job) {
    case kJobRoomList:
      return service.RoomList().IsFinished();
    case kJobRoomNode:
      return service.RoomNode().IsFinished();
    case kJobRegister:
      return service.RoomRegister().IsFinished();
  }
  // A value outside the enum counts as finished, so no phase waits for a job that was never
  // started.
  return true;
}

// The meaning depends on the job. The room list gives 1 or 0 for success or failure; the other two
// give a negative error code, or else the room key (room node) or the room id (registration).
int64_t CNetWorkEntryTask::JobResult(eLobbyJob job) {
  Network::CNetworkService& service = Network::CNetworkService::GetInstance();
  switch (job) {
    case kJobRoomList:
      return service.RoomList().Succeeded() ? 1 : 0;
    case kJobRoomNode:
      return service.RoomNode().Result();
    case kJobRegister:
      return service.RoomRegister().RoomId();
  }
  return -1;
}

std::vector<Network::stRoomInfo> CNetWorkEntryTask::ListedRooms() {
  return Network::CNetworkService::GetInstance().RoomList().Rooms();
}

// The one place where the transport starts for the entry screens. The room key: a joiner sends the one
// the lobby gave it, the host checks joiners against its own room's.
void CNetWorkEntryTask::StartTransport(const Network::stRoomNode* node, uint32_t roomKey) {
  Network::CNet& net = Network::CNet::GetInstance();
  // A null node means this copy is the host. Role and key are set before Start, and a joiner asks
  // for its connection after it.
  net.isHost = node == nullptr;
  net.roomKey = roomKey;
  net.Start();
  if (node != nullptr) net.ConnectToHost(node->host, node->port, node->pairing);
}

// --- Screen 0: the NAT check ----------------------------------------------------------------------

void CNetWorkEntryTask::UpdateNatCheck() {
  // Phase 0 decides whether the last result can be used again, 1 waits until the old port mapping
  // is closed, 2 starts the checks and 3 waits for them. Phases 4 and 5 show the failure and the
  // newer-version panel, from which the way leads back to the title.
  Network::CNetworkService& service = Network::CNetworkService::GetInstance();
  Network::stNetworkSetting& setting = service.Setting();
  Network::CNet& net = Network::CNet::GetInstance();
  switch (phase_) {
    case 0: {
      Settle([&] { return service.PollUPnPClose(); });
      // While an earlier port mapping is still being closed, the phase stays at 0 and nothing
      // below has run yet, so the settings are read fresh once it is gone.
      if (!service.PollUPnPClose()) return;
      ReleaseDialog();
      port_ = ReadNetSettingPort();
      NetGameStart::ResetForNetworkGame(Run());
      Network::SetNetworkUserName(ReadNetSettingUserName());
      const bool done = service.UpdateNatCheck();
      const uint8_t upnp = GetSaveData().global.upnpEnabled;
      // A finished result is reused when it has a NAT type and was made with the UPnP option and
      // port that are set now. If the check ran on port 5000 and the file now says 5001, the last
      // test fails and the check is restarted through phase 1.
      if (done && setting.nodeInfo.natType != 0 && setting.upnpOption == upnp && setting.port == port_) {
        SetPhase(3);  // the previous result still holds
      } else if (done) {
        // A finished check under other settings: its mapping goes before the port may change.
        service.RestartNatCheck();
        SetPhase(1);
      } else {
        // No finished check, so there is no old result to clear away first.
        SetPhase(2);
      }
      return;
    }
    case 1:
      Settle([&] { return service.PollUPnPClose(); });
      if (!service.PollUPnPClose()) return;
      SetPhase(2);
      [[fallthrough]];
    case 2:
      VersionCheck::StartUpdateCheck();
      // Hosts, UUID, UPnP option, port and product code are all put in place before StartNatCheck
      // below; a setting added here belongs before that call too.
      service.hosts = Network::ReadNetServiceHosts();
      Network::SetNetworkUUID(ReadNetSettingUUID());
      setting.upnpOption = GetSaveData().global.upnpEnabled;
      setting.upnpDescription = u"Kovelin！";
      // A check still under way keeps its port (the setter refuses a change then); it is never left running
      // from here, so this holds only for a check some other caller started.
      if (setting.natCheckState == 0 || setting.port == port_) Network::SetNetworkPort(port_);
      // Sets bit 32 above the local version: version 7 becomes 0x100000007.
      Network::SetNetworkProductCode(VersionCheck::LocalVersion() | (uint64_t{1} << 32));
      service.StartNatCheck();
      SetPhase(3);
      return;
    case 3: {
      // Settled, the check's screen stays for its shortest time, then the frame waits for both checks.
      if (Settles() && phaseFrames_ <= kNatWaitFrames) return;
      Settle([&] { return service.UpdateNatCheck() && VersionCheck::PollVersionCheck(); });
      const bool versionDone = VersionCheck::PollVersionCheck();
      const bool natDone = service.UpdateNatCheck();
      // The NAT check has to finish before the player can go on. The version check is waited for
      // during the first kNatWaitFrames frames at most, so a version request without an answer
      // does not hold the screen.
      if (!natDone) return;
      // Tested before the NAT result, so a newer version gets its panel even when the NAT check
      // failed.
      if (versionDone && VersionCheck::RemoteVersion() > VersionCheck::LocalVersion()) {
        SetPhase(5);
        return;
      }
      if (phaseFrames_ <= kNatWaitFrames && !versionDone) return;
      if (setting.nodeInfo.natType == Network::kNatUnknown) {
        // The failure is told twice: as short lines kept for the panel, which DrawMessage shows in
        // phase 4, and as one full sentence in the log.
        natFailure_ = Network::NatCheckFailure(setting);
        natFailureLines_ = NatFailureLines(natFailure_, port_, service.hosts);
        VeskLog::WriteError("%s", NatFailureReport(natFailure_, port_, service.hosts).c_str());
        SetPhase(4);
        return;
      }
      // The transport's addresses and mode are copied from the result here. StartTransport adds
      // just the role and the room key, so it relies on this phase having run.
      net.ipv6Mode = !setting.nodeInfo.globalIpv6.empty();
      net.ownNodeInfo = setting.nodeInfo;
      // The NAT types are compared by order: kNatRestricted and every type above it go through the
      // rendezvous server.
      net.useRendezvous = setting.nodeInfo.natType >= Network::kNatRestricted;
      net.rendezvousHost = service.hosts.rendezvousHost;
      net.rendezvousPort = service.hosts.rendezvousPort;
      char title[32];
      std::snprintf(title, sizeof title, "NAT(%d)", static_cast<int>(setting.nodeInfo.natType));
      // The title is plain ASCII, such as "NAT(2)", so widening it character by character gives
      // correct UTF-16.
      const std::u16string wide(title, title + std::char_traits<char>::length(title));
      Vesk::SetTitleText(wide.c_str());
      // Players and their helpers read why a peer cannot be reached from here (no addresses: the log is
      // the player's own file).
      VeskLog::Write("network: NAT check done: %s, UPnP %s, port %s", title,
                     setting.upnpActive ? "mapped" : "not mapped",
                     setting.ipv4PortOpen ? "reachable" : "not reachable");
      VeskLog::WriteLineEnd();
      requestedScreen_ = kScreenMenu;
      return;
    }
    case 4:
    case 5:
      if (OkPressed() || CancelPressed()) CMainTaskManager::CreateInstance()->RequestScene(SceneId::Title);
      return;
    default:
      return;
  }
}

namespace {

// Texts from the settings file drawn with the bitmap font: printable ASCII only, and not past the line.
std::string Printable(const std::string& text) {
  constexpr size_t kMax = 48;
  std::string out;
  // Works on bytes, so a character of three bytes turns into three question marks.
  for (char c : text) out += (c >= 0x20 && c < 0x7F) ? c : '?';
  // A text of 60 characters keeps its first 45 and ends in "...", which makes 48 again.
  if (out.size() > kMax) out = out.substr(0, kMax - 3) + "...";
  return out;
}

}  // namespace

// The screen's wording: at most three lines, broken by hand, with texts from the settings file
// passed through Printable. kNone gives no lines.
std::vector<std::string> CNetWorkEntryTask::NatFailureLines(Network::eNatFailure failure, uint16_t port,
                                                            const Network::stServiceHosts& hosts) {
  const std::string udp = "UDP port " + std::to_string(port);
  switch (failure) {
    case Network::eNatFailure::kNoRoute:
      return {"No route to the internet: no network connection here has a default route.",
              "Connect this machine to a network, then try again."};
    case Network::eNatFailure::kNoCheckReply:
      return {"No reply from the check service (" + Printable(hosts.checkUrlV4) + ")",
              "nor from the STUN server (" + Printable(hosts.stunServer) + ").",
              "Look at [Service] in NetSetting.ini in the save folder."};
    case Network::eNatFailure::kPortClosed:
      return {udp + " is closed: the check service's probe got no answer.",
              "Let " + udp + " reach this machine (router, firewall),", "or turn UPnP on in the options."};
    case Network::eNatFailure::kNone:
      break;
  }
  return {};
}

// The log's wording of the same failures: one sentence, with the service names written as they are
// set. Here kNone gets a general reason instead of nothing, so the log line is complete for each
// value.
std::string CNetWorkEntryTask::NatFailureReport(Network::eNatFailure failure, uint16_t port,
                                                const Network::stServiceHosts& hosts) {
  std::string why;
  switch (failure) {
    case Network::eNatFailure::kNoRoute:
      why = "no route to the internet (no interface with a default route)";
      break;
    case Network::eNatFailure::kNoCheckReply:
      why = "no reply from the check service (" + hosts.checkUrlV4 + ") nor the STUN server (" + hosts.stunServer +
            "); the services are set under [Service] in NetSetting.ini";
      break;
    case Network::eNatFailure::kPortClosed:
      why = "UDP port " + std::to_string(port) + " is closed (the check service's probe got no answer)";
      break;
    case Network::eNatFailure::kNone:
      why = "no way for other players to reach this copy";
      break;
  }
  // The local services do not make a route: the copies meet at this machine's own address.
  if (failure == Network::eNatFailure::kNoRoute) return "network: the NAT check failed: " + why;
  return "network: the NAT check failed: " + why +
         ". For play on this machine, start the local services: scripts/netservices.sh start";
}

// --- Screen 1: the mode menu ----------------------------------------------------------------------

void CNetWorkEntryTask::UpdateMenu() {
  // Phase 0 does not return after building the menu, so the cursor and the buttons already work in
  // that same frame.
  if (phase_ == 0) {
    ReleaseDialog();
    dialog_ = VeskDialog::Create(0, 0, 1024, 576, [this](uint32_t e, int32_t id) { OnDialogEvent(e, id); });
    const int font = GetDialogFont();
    const std::u16string name = Network::CNet::GetInstance().userName;
    const bool battle = Run().playMode != 0;
    const std::u16string mode = battle ? u"ばとる！" : u"なかよし";
    const std::string port = std::to_string(port_);
    // Decimal digits are ASCII, so each char becomes one UTF-16 unit.
    const std::u16string portText(port.begin(), port.end());
    VeskDialog::AddStatic(dialog_, 0, name.c_str(), 235, 373, font, kWhite, -1, -1, 0);
    VeskDialog::AddStatic(dialog_, 1, mode.c_str(), 235, 418, font, kWhite, -1, -1, 0);
    VeskDialog::AddStatic(dialog_, 2, portText.c_str(), 235, 461, font, kWhite, -1, -1, 0);
    // Two entries, 0 for hosting and 1 for joining; the cursor wraps between them.
    cursor_.min = 0;
    cursor_.max = 1;
    cursor_.step = 1;
    cursor_.current = 0;
    cursor_.players[0] = 0;
    cursor_.playerCount = 1;
    cursor_.mode = CChoiceCount::kVerticalWrap;
    SetPhase(1);
  }
  cursor_.Update();
  if (OkPressed()) {
    RequestSound(kSoundDecide);
    // The menu's dialog is left in place. The next screen releases it: the join side in its phase
    // 0, the host side in CreateHostDialog.
    requestedScreen_ = cursor_.current == 0 ? kScreenHost : kScreenJoin;
  } else if (CancelPressed()) {
    CMainTaskManager::CreateInstance()->RequestScene(SceneId::Title);
  }
}

// --- Screen 2: the join side ----------------------------------------------------------------------

void CNetWorkEntryTask::EnterRoomList() {
  // -1 means no room chosen yet. The list always opens on its first page, also after a refresh.
  selection_ = -1;
  page_ = 0;
  BuildPage();
  SetPhase(3);
}

void CNetWorkEntryTask::BuildPage() {
  // rows_ gets its full length on each page, and rows past the end of the list stay as default
  // entries. Row i shows room kRowsPerPage * page_ + i: with 8 rows a page, row 3 of page 2 would
  // be room 19.
  rows_.assign(kRowsPerPage, stRow());
  CFontSprite2D* font = GetFontSlot(kNetworkFontSlot);
  int fontSize = 16;
  if (font) VeskFontSprite::GetFontSize(font, &fontSize);
  const auto glyph = [font](const char* c) {
    int w = -1;
    int h = -1;
    // Without a font, or for a character it lacks, the result is -1, which MeasureText counts as
    // half the font size. The page can thus be built before a font is there, using the size 16 set
    // above.
    if (!font || VeskFontSprite::GetCharSize(font, c, &w, &h) == 0) return -1;
    return w;
  };
  int32_t valid = 0;
  for (int32_t i = 0; i < kRowsPerPage; ++i) {
    stRow& row = rows_[static_cast<size_t>(i)];
    const int32_t index = kRowsPerPage * page_ + i;
    if (index < 0 || index >= static_cast<int32_t>(rooms_.size())) continue;
    const Network::stRoomInfo& room = rooms_[static_cast<size_t>(index)];
    row.room = index;
    // The lobby's texts are the other players': no longer than the host form lets them be.
    row.name = Network::ConvertToMultiByte(room.name.substr(0, kRoomNameMax));
    MeasureText(row.name, fontSize, glyph, &row.nameWidth, &row.nameHeight);
    row.userName = Network::ConvertToMultiByte(room.userName.substr(0, kUserNameMax));
    MeasureText(row.userName, fontSize, glyph, &row.userNameWidth, &row.userNameHeight);
    row.comment = Network::ConvertToMultiByte(room.comment.substr(0, kCommentMax));
    MeasureText(row.comment, fontSize, glyph, &row.commentWidth, &row.commentHeight);
    row.players = std::to_string(room.playerCount);
    // The same coding SubmitHostForm writes: difficulty 1 is the battle mode, and type 1 a room
    // with a password.
    row.battle = room.difficulty == 1 ? 1 : 0;
    row.password = room.type == 1 ? 1 : 0;
    row.joinable = room.joinable;
    row.valid = 1;
    ++valid;
  }
  cursor_.min = 0;
  // Three filled rows let the cursor run from 0 to 2. An empty page would give -1, so the range is
  // held at 0 to 0.
  cursor_.max = std::max(0, valid - 1);
  cursor_.step = 1;
  cursor_.current = 0;
  cursor_.players[0] = 0;
  cursor_.playerCount = 1;
  cursor_.mode = CChoiceCount::kVerticalWrap;
}

void CNetWorkEntryTask::CreatePasswordDialog() {
  // The box starts empty each time, also when a wrong password leads back here through phase 5.
  // Its text is shown masked, and the IME is off because letters and digits are all that is
  // accepted.
  ReleaseDialog();
  dialog_ = VeskDialog::Create(0, 0, 1024, 576, [this](uint32_t e, int32_t id) { OnDialogEvent(e, id); });
  VeskDialog::AddEditBox(dialog_, kJoinPasswordBox, u"", 408, 287, 234, 26, GetDialogFont(), kInk, false);
  VeskDialog::SetMaxTextLength(dialog_, kJoinPasswordBox, kPasswordMax);
  VeskDialog::SetImeEnable(dialog_, kJoinPasswordBox, false);
  VeskDialog::SetPasswordMode(dialog_, kJoinPasswordBox, true);
  VeskDialog::SetFocus(dialog_, kJoinPasswordBox);
  VeskDialog::SetKeyboardInputEnable(dialog_, false);
  VeskDialog::SetMouseInputEnable(dialog_, false);
}

void CNetWorkEntryTask::UpdateJoin() {
  // Phase 0 prepares the join, 1 and 2 fetch the room list, 3 shows it and 4 takes the chosen
  // room. Phases 5 and 6 ask for a password, 7 waits for the host's node, 8 shows an error, and 9
  // stays while the connection is made.
  Network::CNetworkService& service = Network::CNetworkService::GetInstance();
  CIngameConstant& run = Run();
  switch (phase_) {
    case 0:
      ReleaseDialog();
      wait_ = 0;
      // 0 marks this copy as not hosting: CNetWorkCloseTask then returns before it touches any
      // room in the lobby.
      run.lobby = 0;
      run.networkPhase = CIngameConstant::kNetNone;
      NetGameStart::InstallJoinCallbacks(Network::CNet::GetInstance(), run);
      service.ResetLobby();
      SetPhase(1);
      [[fallthrough]];
    // Also the way back to a fresh list, from a cancelled password and from the error panel,
    // without repeating the setup of phase 0.
    case 1:
      StartJob(kJobRoomList);
      SetPhase(2);
      return;
    case 2:
      Settle([this] { return JobFinished(kJobRoomList); });
      if (!JobFinished(kJobRoomList)) return;
      // A failed request goes back to the menu. A request that succeeds with no rooms is not a
      // failure and shows the empty list.
      if (JobResult(kJobRoomList) != 0) {
        rooms_ = ListedRooms();
        EnterRoomList();
      } else {
        requestedScreen_ = kScreenMenu;
      }
      return;
    case 3: {
      const int32_t count = static_cast<int32_t>(rooms_.size());
      // With no rooms there is nothing to select or page through, so cancel is the single way out.
      if (count == 0) {
        if (CancelPressed()) requestedScreen_ = kScreenMenu;
        return;
      }
      cursor_.Update();
      if (OkPressed()) {
        RequestSound(kSoundDecide);
        // The cursor counts rows of the page, selection_ counts rooms of the whole list.
        selection_ = cursor_.current + kRowsPerPage * page_;
        if (selection_ >= 0 && selection_ < count) {
          SetPhase(4);
        } else {
          selection_ = 0;
        }
      } else if (CancelPressed()) {
        requestedScreen_ = kScreenMenu;
      } else if (Network::IsMenuButtonPressed(BUTTON_LEFT)) {
        if (page_ > 0) {
          --page_;
          BuildPage();
        }
      } else if (Network::IsMenuButtonPressed(BUTTON_RIGHT)) {
        // (count - 1) / kRowsPerPage is the last page's index. With 8 rows a page, 16 rooms end on
        // page 1 and 17 on page 2; the - 1 avoids an empty last page when the rooms fill it
        // exactly.
        if (page_ + 1 <= (count - 1) / kRowsPerPage) {
          ++page_;
          BuildPage();
        }
      }
      return;
    }
    case 4: {
      // rows_ is indexed by the row on the page and rooms_ by the index in the whole list; both
      // name the same room as long as the page has not been rebuilt since the choice.
      chosen_ = rows_[static_cast<size_t>(cursor_.current)];
      service.Setting().room = rooms_[static_cast<size_t>(selection_)];
      if (chosen_.password == 1) {
        SetPhase(5);
      } else {
        // An earlier try at a locked room may have left its password here.
        service.RoomNode().node.password.clear();
        StartJob(kJobRoomNode);
        SetPhase(7);
      }
      return;
    }
    case 5:
      CreatePasswordDialog();
      SetPhase(6);
      return;
    case 6: {
      // With the keyboard, Enter from the box submits and Escape cancels. The mapped OK and cancel
      // count for a pad alone, since their keys may be part of the password.
      if (enter_ || (OkPressed() && !KeyboardMode())) {
        const char16_t* typed = VeskDialog::GetText(dialog_, kJoinPasswordBox);
        const std::u16string text = typed ? typed : u"";
        // Nothing else is sent: the lobby compares letters and digits only.
        if (text.empty() || !IsAsciiAlnum(text)) return;
        service.RoomNode().node.password = text;
        StartJob(kJobRoomNode);
        ReleaseDialog();
        SetPhase(7);
      } else if ((CancelPressed() && !KeyboardMode()) || KeyPressed(kVkEscape)) {
        // Back to phase 1 and not 3, so the list is fetched again before it is shown.
        ReleaseDialog();
        SetPhase(1);
      }
      return;
    }
    case 7: {
      Settle([this] { return JobFinished(kJobRoomNode); });
      if (!JobFinished(kJobRoomNode)) return;
      const int64_t result = JobResult(kJobRoomNode);
      // Negative values are errors; 0 and above is the room key, which StartJoining reads from the
      // same job.
      if (result < 0) {
        error_ = result;
        SetPhase(8);
        return;
      }
      StartJoining();
      return;
    }
    case 8:
      // A wrong password asks again for the same room. After any other error the list is fetched
      // anew, as the chosen room may no longer be there.
      if (AnyDismissPressed()) SetPhase(error_ == Network::CLobbyClient::CRoomNodeGettter::kWrongPassword ? 5 : 1);
      return;
    case 9:
      // Counts the frames since the game became ready, which DrawJoin uses to delay its panel.
      // Stopping at UINT32_MAX keeps the count from wrapping to 0, which would bring the
      // connecting picture back.
      if (run.networkPhase >= CIngameConstant::kNetReady && wait_ < UINT32_MAX) ++wait_;
      return;
    default:
      return;
  }
}

void CNetWorkEntryTask::StartJoining() {
  CIngameConstant& run = Run();
  // A local copy, so the pointer handed to StartTransport stays good for the whole call.
  const Network::stRoomNode node = Network::CNetworkService::GetInstance().RoomNode().node;
  StartTransport(&node, static_cast<uint32_t>(JobResult(kJobRoomNode)));
  GamePorts::TalkManager().UseNetworkInput();
  run.network = 1;
  // Phase 9 just watches networkPhase; it is moved on from outside this task's own phases.
  run.networkPhase = CIngameConstant::kNetScreens;
  SetPhase(9);
}

// --- Screen 3: the host side ----------------------------------------------------------------------

void CNetWorkEntryTask::CreateHostDialog() {
  // The boxes are filled from the room members, which SubmitHostForm updates with the typed texts.
  // A refused registration therefore reopens the form with what the player had entered.
  ReleaseDialog();
  dialog_ = VeskDialog::Create(0, 0, 1024, 576, [this](uint32_t e, int32_t id) { OnDialogEvent(e, id); });
  const int font = GetDialogFont();
  VeskDialog::AddEditBox(dialog_, kNameBox, roomName_.c_str(), 110, 184, 560, 26, font, kInk, false);
  VeskDialog::AddEditBox(dialog_, kCommentBox, roomComment_.c_str(), 110, 294, 560, 26, font, kInk, false);
  VeskDialog::AddEditBox(dialog_, kPasswordBox, roomPassword_.c_str(), 110, 406, 223, 26, font, kInk, false);
  VeskDialog::AddButton(
      dialog_, kSubmitButton, u"", 644, 395, 244, 62,
      [](int32_t, eVeskControlState state, const CVeskRect& rect) {
        // The button has no caption. This callback paints its face from the parts image, so the
        // lit face has to follow the control's state here.
        const bool lit = state == eVeskControlState::Focus || state == eVeskControlState::MouseOver ||
                         state == eVeskControlState::Pressed;
        CPainter(kPartsSlot).Put(lit ? kButtonFaceLit : kButtonFace, rect.left, rect.top);
      },
      font, kWhite, 0, 0, false);
  VeskDialog::SetMaxTextLength(dialog_, kNameBox, kRoomNameMax);
  VeskDialog::SetMaxTextLength(dialog_, kCommentBox, kCommentMax);
  VeskDialog::SetMaxTextLength(dialog_, kPasswordBox, kPasswordMax);
  VeskDialog::SetImeEnable(dialog_, kPasswordBox, false);
  VeskDialog::SetPasswordMode(dialog_, kPasswordBox, true);
  VeskDialog::SetFocus(dialog_, kNameBox);
  VeskDialog::SetKeyboardInputEnable(dialog_, true);
  VeskDialog::SetMouseInputEnable(dialog_, true);
}

void CNetWorkEntryTask::UpdateHost() {
  // Phase 0 loads the last room's texts and resets the lobby, 1 opens the form, 2 runs it, 3 waits
  // for the registration and 4 shows its error.
  Network::CNetworkService& service = Network::CNetworkService::GetInstance();
  CIngameConstant& run = Run();
  switch (phase_) {
    case 0:
      roomName_ = ReadNetSettingRoomName();
      roomComment_ = ReadNetSettingRoomComment();
      roomPassword_ = ReadNetSettingRoomPass();
      run.lobby = 1;
      run.networkPhase = CIngameConstant::kNetNone;
      Network::SetNodeSlot(run, 1, 0);
      NetGameStart::InstallHostCallbacks(Network::CNet::GetInstance(), run);
      service.Lobby().clientCount.store(1);
      service.ResetLobby();
      SetPhase(1);
      return;
    case 1:
      CreateHostDialog();
      SetPhase(2);
      return;
    case 2: {
      // With the keyboard, the mapped OK and cancel apply once the submit button has the focus,
      // because in a text box their keys may be letters. Escape leaves the form from any control.
      const bool buttonFocused = VeskDialog::GetFocusControl(dialog_) == kSubmitButton;
      const bool buttonsApply = !KeyboardMode() || buttonFocused;
      if (enter_ || (OkPressed() && buttonsApply)) {
        SubmitHostForm();
      } else if ((CancelPressed() && buttonsApply) || KeyPressed(kVkEscape)) {
        requestedScreen_ = kScreenMenu;
      } else if (!KeyboardMode()) {
        // For a pad, up and down walk through the controls. With the keyboard, Enter does so from
        // a box, in OnDialogEvent.
        if (Network::IsMenuButtonPressed(BUTTON_UP)) VeskDialog::CycleFocus(dialog_, false);
        if (Network::IsMenuButtonPressed(BUTTON_DOWN)) VeskDialog::CycleFocus(dialog_, true);
      }
      return;
    }
    case 3: {
      Settle([this] { return JobFinished(kJobRegister); });
      if (!JobFinished(kJobRegister)) return;
      // On success this holds the room id; just negative values are errors.
      error_ = JobResult(kJobRegister);
      if (error_ < 0) {
        SetPhase(4);
        return;
      }
      StartHosting();
      return;
    }
    case 4:
      if (!AnyDismissPressed()) return;
      // -3 returns to the form, matching the kMsgRoomRefused panel DrawMessage shows for it. Other
      // errors lead to the menu.
      if (error_ == -3) {
        SetPhase(1);
      } else {
        requestedScreen_ = kScreenMenu;
      }
      return;
    default:
      return;
  }
}

void CNetWorkEntryTask::SubmitHostForm() {
  const auto text = [this](int32_t id) {
    const char16_t* t = VeskDialog::GetText(dialog_, id);
    return std::u16string(t ? t : u"");
  };
  const std::u16string password = text(kPasswordBox);
  // Checked before anything is locked or stored, so the form stays usable with the focus on the
  // box to correct. A joiner could not enter such a password either: UpdateJoin applies the same
  // test.
  if (!IsAsciiAlnum(password)) {
    VeskDialog::SetFocus(dialog_, kPasswordBox);
    return;
  }
  // The form stays on screen during the registration, so its controls are switched off to keep the
  // texts as they were sent. Phase 1 builds a new dialog if the form is needed again.
  for (int32_t id = kNameBox; id <= kSubmitButton + 1; ++id) VeskDialog::SetEnable(dialog_, id, false);
  roomName_ = text(kNameBox);
  roomComment_ = text(kCommentBox);
  roomPassword_ = password;
  // Only the next form's defaults are lost when the file is not written: the room is hosted all the same.
  if (const int error = WriteNetSettingRoom(roomName_, roomComment_, roomPassword_)) {
    ReportSaveWriteFailure("room settings", NetSettingPath(), error, "The room settings were NOT saved",
                           "the room is hosted with the texts typed; the file keeps what it had");
  }
  // The registration works on this shared record, so it is filled before StartJob. StartHosting
  // later takes the room key from the same place.
  Network::stRoomInfo& room = Network::CNetworkService::GetInstance().Setting().room;
  room.name = roomName_;
  room.comment = roomComment_;
  room.password = roomPassword_;
  room.difficulty = Run().playMode != 0 ? 1 : 0;
  room.type = roomPassword_.empty() ? 0 : 1;
  StartJob(kJobRegister);
  SetPhase(3);
}

void CNetWorkEntryTask::StartHosting() {
  CIngameConstant& run = Run();
  // The host is player slot 0; the joiners take the slots after it.
  run.present[0] = 1;
  run.playerName[0] = Network::ConvertToMultiByte(ReadNetSettingUserName());
  stSaveData& save = GetSaveData();
  save.currentSlot = NetGameStart::kHostSaveSlot;
  stSlotSave& slot = save.slots[NetGameStart::kHostSaveSlot];
  slot.playFrames = 0;
  // The other players start level with the host: if slot 0 has 5 lives and 20 coins, each of them
  // gets 5 and 20.
  for (int i = 1; i < kSavePlayerCount; ++i) {
    slot.lives[i] = slot.lives[0];
    slot.coins[i] = slot.coins[0];
  }
  // Comes after the slot has been selected and filled, so the run starts from the values set
  // above.
  run.LoadFromSaveSlot();
  // The other slots' buttons come from the network from now on: the idle bits this copy's menus left there
  // would set its state apart from every joiner's, whose slots start empty.
  for (int p = 1; p < kMaxPlayers; ++p) ButtonStates()[p] = stButtonState{};
  StartTransport(nullptr, Network::CNetworkService::GetInstance().Setting().room.roomKey);
  GamePorts::TalkManager().UseNetworkInput();
  run.networkPhase = CIngameConstant::kNetPlaying;
  run.network = 1;
  // The host goes straight on to the stage select, without waiting for a joiner.
  CMainTaskManager::CreateInstance()->RequestScene(SceneId::StageSelect);
}

// --- Drawing ----------------------------------------------------------------------------------------

void CNetWorkEntryTask::Draw() {
  DrawBackground();
  switch (screen_) {
    case kScreenNatCheck:
      DrawNatCheck();
      break;
    case kScreenMenu:
      DrawMenu();
      break;
    case kScreenJoin:
      DrawJoin();
      break;
    case kScreenHost:
      DrawHost();
      break;
    default:
      break;
  }
  // Rendered after the screen's pictures, so boxes and texts lie on them. The password panel is
  // drawn in DrawJoin for this reason: its edit box has to appear on top of it.
  if (dialog_ != 0) VeskDialog::Render(dialog_);
  DrawMessage();
}

// Messages lie over everything, the dialog's boxes too.
void CNetWorkEntryTask::DrawMessage() {
  int message = -1;
  if (screen_ == kScreenNatCheck && (phase_ == 4 || phase_ == 5)) message = phase_ == 4 ? kMsgNatFailed : kMsgNewer;
  if (screen_ == kScreenJoin && phase_ == 8) {
    message = error_ == Network::CLobbyClient::CRoomNodeGettter::kWrongPassword ? kMsgWrongPassword : kMsgError;
  }
  if (screen_ == kScreenHost && phase_ == 4) message = error_ == -3 ? kMsgRoomRefused : kMsgError;
  if (message >= 0) CPainter(kPartsSlot).Put(MessagePanel(message), kMessageX, kMessageY);
  if (message == kMsgNatFailed) DrawNatFailure();
}

// A dark band keeps the white lines legible over the moving backdrop.
void CNetWorkEntryTask::DrawNatFailure() {
  stTextBand band;
  // The message panel ends at 228 + 120 = 348; the text begins 16 below that, the same distance as
  // the band's padding.
  band.top = 364.0f;
  band.lineHeight = 28.0f;
  band.padding = 16.0f;
  band.textInset = 8.0f;
  band.textLeft = 48;
  band.fontSlot = kNetworkFontSlot;
  band.depth = kDepth;
  DrawTextBand(band, natFailureLines_);
}

void CNetWorkEntryTask::DrawBackground() {
  CPainter(kBackSlot).Put(stPart{0, 0, 1024, 576}, 0, 0);
  // The offsets move once per Draw, not per Update. At 0.25 a frame, the border repeats after 686
  // / 0.25 = 2744 frames.
  borderOffset_ += 0.25f;
  if (borderOffset_ >= kBorderHeight) borderOffset_ = 0.0f;
  {
    // The block ends this painter early, so the border is rendered before the strip that lies over
    // it. At offset 100 the copies stand at 100 and -586, which leaves no gap at the top.
    CPainter border(kBorderSlot);
    border.Put(stPart{0, 0, 1024, kBorderHeight}, 0, borderOffset_);
    border.Put(stPart{0, 0, 1024, kBorderHeight}, 0, borderOffset_ - kBorderHeight);
  }
  CPainter(kStripSlot).Put(stPart{0, 0, 405, 576}, 69, 0);
  zigzagOffset_ -= 0.5f;
  // Runs upwards, so the offset stays between -738 and 0 and the second copy follows below the
  // first.
  if (zigzagOffset_ <= -kZigzagHeight) zigzagOffset_ = 0.0f;
  CPainter zigzag(kZigzagSlot);
  zigzag.Put(stPart{0, 0, 1024, kZigzagHeight}, 0, zigzagOffset_);
  zigzag.Put(stPart{0, 0, 1024, kZigzagHeight}, 0, zigzagOffset_ + kZigzagHeight);
}

void CNetWorkEntryTask::DrawNatCheck() {
  if (phase_ == 4 || phase_ == 5) return;
  CPainter(kPictureSlot).Put(kPicChecking, 0, 0);
}

void CNetWorkEntryTask::DrawMenu() {
  CPainter(kPictureSlot).Put(kPicMenu, 0, 0);
  CPainter parts(kPartsSlot);
  parts.Put(kItemHost, 147, 132);
  parts.Put(kItemJoin, 147, 239);
  // The cursor frame is 4 pixels larger than an item each way, so it sits 2 pixels up and to the
  // left: 130 for the item at 132, and 237 for the one at 239.
  parts.Put(kItemCursor, 145, 130.0f + 107.0f * static_cast<float>(cursor_.current));
  parts.Put(kInfoPanel, 48, 344);
  parts.Put(Network::CNetworkService::GetInstance().Setting().ipv4PortOpen ? kPortOpen : kPortClosed, 540, 140);
}

void CNetWorkEntryTask::DrawJoin() {
  if (phase_ == 9) {
    // The connected panel waits for more than 30 counted frames after the game is ready; until
    // then the connecting picture stays.
    const bool connected = Run().networkPhase >= CIngameConstant::kNetReady && wait_ > 30;
    if (!connected) {
      CPainter(kPictureSlot).Put(kPicConnecting, 0, 0);
    } else {
      CPainter(kPartsSlot).Put(MessagePanel(kMsgConnected), kMessageX, kMessageY);
    }
    return;
  }
  CPainter(kPictureSlot).Put(kPicList, 0, 0);
  // While a list is being fetched, rows_ may still hold the previous one, so the rows are not
  // drawn before phase 3.
  if (phase_ < 3) return;
  {
    // The block renders bars, locks and cursor before the texts are drawn over them.
    CPainter parts(kPartsSlot);
    for (size_t i = 0; i < rows_.size(); ++i) {
      const stRow& row = rows_[i];
      if (!row.valid) continue;
      // Rows lie 43 pixels apart. Row 2 has its bar at 228, its lock at 241 and its text at 158 +
      // 86 - 8 = 236.
      const float y = 142.0f + 43.0f * static_cast<float>(i);
      parts.Put(row.joinable == 2 ? kRowBarBlocked : kRowBar, 75, y);
      if (row.password) parts.Put(kLockMark, 955, 155.0f + 43.0f * static_cast<float>(i));
    }
    if (!rooms_.empty()) parts.Put(kRowCursor, 75, 142.0f + 43.0f * static_cast<float>(cursor_.current));
    if (phase_ == 5 || phase_ == 6) parts.Put(MessagePanel(kMsgPassword), kMessageX, kMessageY);
  }
  CFontSprite2D* font = GetFontSlot(kNetworkFontSlot);
  // The texts are rendered after the parts and would run across the password panel, so they are
  // left out while a panel is up.
  if (!font || phase_ == 5 || phase_ == 6 || phase_ == 8) return;
  VeskFontSprite::Begin(font, 0);
  for (size_t i = 0; i < rows_.size(); ++i) {
    const stRow& row = rows_[i];
    if (!row.valid) continue;
    const int y = 158 + 43 * static_cast<int>(i) - 8;
    VeskFontSprite::DrawStringP(font, row.players.c_str(), 116, y, kDepth, kWhite);
    // Centres the name in a column 248 wide that starts at 159: a name 100 wide begins at 159 + 74
    // = 233.
    const int nameX = 159 + static_cast<int>((248.0f - row.nameWidth) / 2.0f);
    VeskFontSprite::DrawStringP(font, row.name.c_str(), nameX, y, kDepth, kWhite);
    VeskFontSprite::DrawStringP(font, row.comment.c_str(), 420, y, kDepth, kWhite);
    VeskFontSprite::DrawStringP(font, row.battle ? kBattleText : kFriendlyText, 845, y, kDepth, kWhite);
  }
  VeskFontSprite::End(font);
  VeskFontSprite::Rendering(font);
}

void CNetWorkEntryTask::DrawHost() {
  // Before phase 2, dialog_ is not yet the host form, whose focus is read below.
  if (phase_ < 2) return;
  CPainter(kPictureSlot).Put(kPicHost, 0, 0);
  CPainter parts(kPartsSlot);
  // The same heights CreateHostDialog gives the three boxes, in id order; the two have to be
  // changed together. The submit button has no entry, since it shows its focus through its lit
  // face.
  static constexpr float kBoxY[3] = {184, 294, 406};
  const int32_t focus = VeskDialog::GetFocusControl(dialog_);
  if (focus >= kNameBox && focus <= kPasswordBox) parts.Put(kFocusMarker, 80, kBoxY[focus]);
}

ITask* StartNetWorkEntryTask() { return CMainTaskManager::CreateInstance()->StartSceneTask(SceneId::NetWorkEntry); }

void RegisterNetWorkEntryScene() {
  CMainTaskManager::SetSceneCreator(SceneId::NetWorkEntry,
                                    []() -> std::shared_ptr<ITask> { return std::make_shared<CNetWorkEntryTask>(0); });
}
