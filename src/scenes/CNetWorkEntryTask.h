#pragma once
// The network entry scene (scene 6): from the title to a running network game in four screens. The NAT
// check (with the check for a newer version), the mode menu (host or join), the join side (room list,
// password, connect) and the host side (room form, registration). It drives the lobby jobs, fills the
// transport with the check's results and hands the running game to the game shell's network frame.
// Only player 1's buttons (or, in keyboard mode, the key map's keys) drive it.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "src/Network/CLobby.h"
#include "src/Network/CNetworkService.h"
#include "src/shell/CChoiceCount.h"
#include "src/shell/ITask.h"

class CNetWorkEntryTask : public ITask {
 public:
  enum eScreen : int32_t { kScreenNatCheck = 0, kScreenMenu = 1, kScreenJoin = 2, kScreenHost = 3 };
  enum eLobbyJob : int32_t { kJobRoomList = 0, kJobRoomNode = 1, kJobRegister = 2 };
  static constexpr int32_t kRowsPerPage = 8;
  static constexpr int32_t kNatWaitFrames = 180;
  static constexpr int kRoomNameMax = 12;
  static constexpr int kCommentMax = 20;
  static constexpr int kPasswordMax = 8;
  static constexpr int kUserNameMax = 8;  // the options screen's limit
  static constexpr int kNetworkFontSlot = 4;
  // Event codes of the dialogs.
  static constexpr uint32_t kEventEnter = 1537;
  static constexpr uint32_t kEventClicked = 257;

  // One visible line of the room list.
  struct stRow {
    int32_t room = -1;  // index in the whole list
    std::string name;   // multibyte (Shift-JIS) texts with their measured extents
    float nameWidth = 0.0f;
    float nameHeight = 0.0f;
    std::string userName;
    float userNameWidth = 0.0f;
    float userNameHeight = 0.0f;
    std::string comment;
    float commentWidth = 0.0f;
    float commentHeight = 0.0f;
    std::string players;
    uint8_t battle = 0;
    uint8_t password = 0;
    int32_t joinable = 0;
    uint8_t valid = 0;
  };

  explicit CNetWorkEntryTask(int32_t id = 0);
  ~CNetWorkEntryTask() override;

  void Update() override;
  void Init() override;
  void Draw() override;

  int32_t Screen() const { return screen_; }
  int32_t RequestedScreen() const { return requestedScreen_; }
  int32_t Phase() const { return phase_; }
  int32_t PhaseFrames() const { return phaseFrames_; }
  int32_t Selection() const { return selection_; }
  int32_t Page() const { return page_; }
  int64_t ErrorCode() const { return error_; }
  uint16_t Port() const { return port_; }
  int Dialog() const { return dialog_; }
  uint32_t WaitCounter() const { return wait_; }
  const std::vector<stRow>& Rows() const { return rows_; }
  const stRow& ChosenRow() const { return chosen_; }
  const std::vector<Network::stRoomInfo>& Rooms() const { return rooms_; }
  const CChoiceCount& Cursor() const { return cursor_; }
  const std::u16string& RoomName() const { return roomName_; }
  const std::u16string& RoomComment() const { return roomComment_; }
  const std::u16string& RoomPassword() const { return roomPassword_; }
  // Why the check failed (shown under its message), kNone before a failure.
  Network::eNatFailure NatFailure() const { return natFailure_; }

  // The failed check's screen lines (ASCII): what failed and where to look. `port` is the game's UDP port,
  // `hosts` the services it asked.
  static std::vector<std::string> NatFailureLines(Network::eNatFailure failure, uint16_t port,
                                                  const Network::stServiceHosts& hosts);
  // The same for standard error and the log, one line.
  static std::string NatFailureReport(Network::eNatFailure failure, uint16_t port,
                                      const Network::stServiceHosts& hosts);

  // Rows are measured with the network bitmap font: each glyph its width, plus 1 after the first; a space
  // or a character without a glyph half the font size; a tab four sizes; a backspace takes one size away;
  // CR or LF start a new line one size lower. The width is the last line's. `glyphWidth` gives a
  // character's glyph width, or -1 for none.
  static void MeasureText(const std::string& sjis, int fontSize, const std::function<int(const char*)>& glyphWidth,
                          float* width, float* height);

 protected:
  // The lobby and the transport; tests replace them.
  virtual void StartJob(eLobbyJob job);
  virtual bool JobFinished(eLobbyJob job);
  // The list job: success (1) or not (0); the node job: the room key or a negative error; the register
  // job: the room id or a negative error.
  virtual int64_t JobResult(eLobbyJob job);
  virtual std::vector<Network::stRoomInfo> ListedRooms();
  // The transport starts: as the host (`node` null) or as a joiner that connects to the room's host.
  virtual void StartTransport(const Network::stRoomNode* node, uint32_t roomKey);

 private:
  void SetPhase(int32_t phase);
  void ReleaseDialog();
  void UpdateNatCheck();
  void UpdateMenu();
  void UpdateJoin();
  void UpdateHost();
  void EnterRoomList();
  void BuildPage();
  void CreatePasswordDialog();
  void CreateHostDialog();
  void SubmitHostForm();
  void StartHosting();
  void StartJoining();
  void OnDialogEvent(uint32_t event, int32_t id);
  bool OkPressed() const;
  bool CancelPressed() const;
  bool AnyDismissPressed() const;

  void DrawBackground();
  void DrawNatCheck();
  void DrawMenu();
  void DrawJoin();
  void DrawHost();
  void DrawMessage();
  void DrawNatFailure();

  CChoiceCount cursor_;
  int32_t screen_ = kScreenMenu;
  int32_t requestedScreen_ = kScreenMenu;
  int32_t phase_ = 0;
  int32_t phaseFrames_ = 0;
  int32_t selection_ = -1;
  int32_t page_ = 0;
  int64_t error_ = 0;
  uint16_t port_ = 10000;
  std::u16string roomName_;
  std::u16string roomComment_;
  std::u16string roomPassword_;
  std::vector<stRow> rows_;
  stRow chosen_;
  int dialog_ = 0;
  bool enter_ = false;
  uint32_t wait_ = 0;
  std::vector<Network::stRoomInfo> rooms_;
  Network::eNatFailure natFailure_ = Network::eNatFailure::kNone;
  std::vector<std::string> natFailureLines_;
  float borderOffset_ = 0.0f;
  float zigzagOffset_ = 0.0f;
};

// The scene's starter (once per scene entry) and its entry in the scene table.
ITask* StartNetWorkEntryTask();
void RegisterNetWorkEntryScene();
