#pragma once
// The key configuration screen: each of the four players picks the keyboard or one pad and assigns its
// eleven buttons by pressing them in turn. Owned by the title and first-boot scenes, which call Update and
// Draw from their own. Results go straight into the key map and "KeyMap.ini".
//
// The screen reads the devices itself: the first key event of the frame (GamePorts::KeyEvents), the pads
// through InputDevices(), and every player's button states.
#include <cstdint>
#include <memory>

#include "src/shell/InputDevices.h"

class IKeyEvents;

// One player's mapping while it is shown or edited; -1 marks "no pad button" (the four directions).
struct stKeyConfigRecord {
  int32_t padNo = 0;
  int32_t padButtons[11] = {};
  int32_t keys[11] = {};
  uint8_t useKeyboard = 1;
};

class CKeyConfigManager {
 public:
  enum eState : int32_t { kChooseRow = 0, kAssign = 1, kConfirmReset = 2 };
  static constexpr int32_t kEndRow = 4;   // rows 0..3 are players 1..4
  static constexpr int32_t kStepDone = 11;  // every button assigned

  CKeyConfigManager() = default;
  virtual ~CKeyConfigManager() = default;

  // Once a frame; runs Init first when not initialised.
  virtual void Update();
  // Row 0, state 0, not finished; the player records from the key map; the pads present now.
  virtual void Init();
  // The next Update runs Init again.
  virtual void Reset();
  virtual void Draw();
  // True once the end row was accepted.
  virtual bool IsFinished() const { return finished_ != 0; }
  // The next Update starts the assignment of `player` (0..3); other values are ignored.
  virtual void EditPlayer(int32_t player);
  // The title's background images.
  virtual void DrawBackground();

  int32_t GetState() const { return state_; }
  int32_t GetRow() const { return row_; }
  int32_t GetStep() const { return step_; }
  int32_t GetResetChoice() const { return resetChoice_; }
  int32_t GetCounter() const { return counter_; }
  const stKeyConfigRecord& GetPlayerRecord(int player) const { return players_[player & 3]; }
  const stKeyConfigRecord& GetEditRecord() const { return edit_; }
  // The errno of the last write of "KeyMap.ini" that failed, 0 once one succeeds: the keys shown are in force
  // but were not kept, which the help line says.
  int GetWriteError() const { return writeError_; }
  // The help line the screen shows now (at (10, 530)); null for none.
  const char* GetHelpText() const;

 private:
  struct stDirections {
    uint8_t up = 0, down = 0, left = 0, right = 0;
  };

  void ReadDirections();
  void UpdateChooseRow();
  void UpdateAssign();
  void UpdateConfirmReset();
  void AssignKey(int32_t key);
  void AssignPadButton();
  void StoreEditRecord();
  // Writes the key map; a failure is told (log, standard error, the notice band) and kept for the help line.
  void WriteKeys();
  void CopyKeyMapToRecords();
  bool AnyPadButtonZeroPressed() const;
  bool AnyPlayerPressedOk() const;
  bool IsNewKey() const { return keyCode_ != 0 && keyCode_ != previousKeyCode_; }

  void DrawState();
  void DrawMappingList(const stKeyConfigRecord& record, int lines);
  void DrawResetQuery();

  int32_t requestedPlayer_ = -1;
  int32_t row_ = 0;
  int32_t resetChoice_ = 0;  // 0 yes, 1 no
  stKeyConfigRecord players_[4];
  stKeyConfigRecord edit_;
  stPadState pads_[kMaxPads];
  stPadState previousPads_[kMaxPads];
  stDirections padDirections_[kMaxPads];
  stDirections previousPadDirections_[kMaxPads];
  stDirections edges_;
  int32_t keyCode_ = 0;
  int32_t previousKeyCode_ = 0;
  uint8_t padPresent_[kMaxPads] = {};
  uint8_t padPressed_[kPadButtonSlots - 1] = {};  // buttons 0..46 of the edited pad that went down
  int32_t step_ = 0;
  int32_t state_ = kChooseRow;
  int32_t lastState_ = kChooseRow;
  int32_t counter_ = 0;
  uint8_t initialised_ = 0;
  uint8_t finished_ = 0;
  int writeError_ = 0;
};

// The DirectInput name of a key code without its prefix ("ESCAPE", "RETURN", "UP"); "unknown" for 0,
// codes above 237 and codes without a name.
const char* KeyConfigKeyName(int code);

// The key events port's part: the first key event of the frame from the engine's key buffer.
std::shared_ptr<IKeyEvents> MakeEngineKeyEvents();
