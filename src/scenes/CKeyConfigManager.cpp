/*
 * Lets each player's buttons be assigned from the keyboard or a pad, in a small state machine:
 * choose a row, assign button by button, or confirm a reset to the defaults. Update first merges
 * pads, keyboard and the players' own buttons into one set of fresh presses, then runs the handler
 * of the current state, and last keeps this frame's input for the next comparison. Assignment
 * works on a copy, edit_, which reaches the records, the live key map and the file only after the
 * last step. Draw reads the same state and changes nothing.
 */
#include "src/scenes/CKeyConfigManager.h"

#include <cstdio>
#include <memory>

#include "engine/font/VeskFontSprite.h"
#include "engine/graphics/VeskSprite.h"
#include "engine/input/VeskInput.h"
#include "src/shell/ButtonState.h"
#include "src/shell/GamePorts.h"
#include "src/shell/ImageSlots.h"
#include "src/shell/KeyMap.h"
#include "src/shell/SaveNotice.h"
#include "src/shell/SoundRequest.h"

namespace {

// These codes use the numbering of kKeyNames below, where 1 is ESCAPE, 200 is UP and 208 is DOWN.
constexpr int32_t kKeyEscape = 1;
constexpr int32_t kKeyUp = 200;
constexpr int32_t kKeyDown = 208;
constexpr int32_t kKeyLeft = 203;
constexpr int32_t kKeyRight = 205;
constexpr int32_t kSoundMove = 52;
constexpr int32_t kSoundDecide = 51;
constexpr int32_t kCounterWrap = 10000;
// A step number is also the index of the button in keys and padButtons, so the order of the steps
// and the layout of the records must change together. Steps 0 to 3 are the four directions.
constexpr int kStepOk = 4, kStepCancel = 5, kStepDash = 6, kStepCommunication = 9, kStepPause = 10;

constexpr int kSheetSlot = 2;
constexpr int kQuerySlot = 61;
constexpr int kTextFont = 1;
// Every element on the screen's plane, as the welcome panel and the fade; each batch keeps its drawing
// order, so later squares cover earlier ones.
constexpr float kDepth = 32767.0f;
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kQueryTint = 0x80FFFFFF;

// F1 to F10 are 59 to 68, F11 and F12 are 87 and 88. UpdateAssign refuses these keys as bindings.
bool IsFunctionKey(int32_t code) { return (code >= 59 && code <= 68) || code == 87 || code == 88; }

class CEngineKeyEvents : public IKeyEvents {
 public:
  // Returns 0 when the engine has no key to give; the handlers rely on 0 meaning no key.
  int32_t ReadFrameKeyEvent() override {
    uint8_t code = 0;
    return VeskInput::GetKeyBuffer(&code) ? code : 0;
  }
};

// Indexed by key code. Codes without a name are null and must go through KeyConfigKeyName, which
// replaces them with a printable text.
const char* const kKeyNames[238] = {
    nullptr, "ESCAPE", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "MINUS", "EQUALS", "BACK", "TAB",
    "Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P", "LBRACKET", "RBRACKET", "RETURN", "LCONTROL", "A", "S",
    "D", "F", "G", "H", "J", "K", "L", "SEMICOLON", "APOSTROPHE", "GRAVE", "LSHIFT", "BACKSLASH", "Z", "X", "C",
    "V", "B", "N", "M", "COMMA", "PERIOD", "SLASH", "RSHIFT", "MULTIPLY", "LMENU", "SPACE", "CAPITAL", "F1",
    "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "NUMLOCK", "SCROLL", "NUMPAD7", "NUMPAD8", "NUMPAD9",
    "SUBTRACT", "NUMPAD4", "NUMPAD5", "NUMPAD6", "ADD", "NUMPAD1", "NUMPAD2", "NUMPAD3", "NUMPAD0", "DECIMAL",
    nullptr, nullptr, "OEM_102", "F11", "F12",
    // 0x59
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    "F13", "F14", "F15",  // 0x64
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    "KANA",  // 0x70
    nullptr, nullptr, "ABNT_C1", nullptr, nullptr, nullptr, nullptr, nullptr, "CONVERT", nullptr, "NOCONVERT",
    nullptr, "YEN", "ABNT_C2",  // 0x7E
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, "NUMPADEQUALS",  // 0x8D
    nullptr, nullptr, "PREVTRACK", "AT", "COLON", "UNDERLINE", "KANJI", "STOP", "AX", "UNLABELED",  // 0x90
    nullptr, "NEXTTRACK", nullptr, nullptr, "NUMPADENTER", "RCONTROL", nullptr, nullptr,            // 0x98
    "MUTE", "CALCULATOR", "PLAYPAUSE", nullptr, "MEDIASTOP", nullptr, nullptr, nullptr,             // 0xA0
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "VOLUMEDOWN", nullptr,                   // 0xA8
    "VOLUMEUP", nullptr, "WEBHOME", "NUMPADCOMMA", nullptr, "DIVIDE", nullptr, "SYSRQ",            // 0xB0
    "RMENU", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,                         // 0xB8
    nullptr, nullptr, nullptr, nullptr, nullptr, "PAUSE", nullptr, "HOME",                          // 0xC0
    "UP", "PRIOR", nullptr, "LEFT", nullptr, "RIGHT", nullptr, "END",                               // 0xC8
    "DOWN", "NEXT", "INSERT", "DELETE", nullptr, nullptr, nullptr, nullptr,                         // 0xD0
    nullptr, nullptr, nullptr, "LWIN", "RWIN", "APPS", "POWER", "SLEEP",                            // 0xD8
    nullptr, nullptr, nullptr, "WAKE", nullptr, "WEBSEARCH", "WEBFAVORITES", "WEBREFRESH",          // 0xE0
    "WEBSTOP", "WEBFORWARD", "WEBBACK", "MYCOMPUTER", "MAIL", "MEDIASELECT",                        // 0xE8
};

// Stick beyond the threshold or the first hat; up wins over down and right over left.
void PadDirections(const stPadState& pad, uint8_t* up, uint8_t* down, uint8_t* left, uint8_t* right) {
  // The hat is an angle in degrees, clockwise from up, and a diagonal counts for both of its
  // neighbours: 45 gives up and right. Testing the opposite direction first keeps a stick pushed
  // up with the hat held down from giving both.
  const int32_t hat = pad.hat;
  *up = pad.y < -kStickThreshold || hat == 0 || hat == 45 || hat == 315;
  *down = !*up && (pad.y > kStickThreshold || hat == 135 || hat == 180 || hat == 225);
  *right = pad.x > kStickThreshold || hat == 45 || hat == 90 || hat == 135;
  *left = !*right && (pad.x < -kStickThreshold || hat == 225 || hat == 270 || hat == 315);
}

stRect2D Rect(float x, float y, float w, float h) { return stRect2D{x, y, w, h}; }

// Skips a slot whose image or sprite is absent, so the rest of the screen still draws. Callers
// place it between BeginImageSlot and EndImageSlot of the same slot.
void DrawImage(int slot, const stRect2D& source, const stRect2D& destination, uint32_t color, float depth) {
  stImageSlot* image = GetImageSlot(slot);
  if (!image || !image->sprite) return;
  VeskSprite::DrawSquare(image->sprite, destination, depth, &source, color, 1);
}

void DrawText(const char* text, int x, int y) {
  CFontSprite2D* font = GetFontSlot(kTextFont);
  VeskFontSprite::DrawStringP(font, text, x, y, kDepth, kWhite);
}

// Shown on the rows while the keys in force are not the file's: the options screen's way of saying so.
const char* const kNotKeptHelp = "キー設定を保存できませんでした。表示中のキーはゲームを終えるまで有効です。";

// The order of the tests sets the priority: while assigning, the step's hint is shown even after a
// failed write; on the rows, the failure notice hides both the end row's text and the general one.
// The reset query and steps past 10 give null, which DrawState skips.
const char* HelpText(int32_t state, int32_t row, int32_t step, bool notKept) {
  if (state == CKeyConfigManager::kAssign) {
    switch (step) {
      case 0: case 1: case 2: case 3: return "十字キーをどれか一つ押してください。";
      case 4: return "メニューの決定に使うボタンを押してください。（アクションのキーと同じで大丈夫です）";
      case 5: return "メニューのキャンセルに使うボタンを押してください。（アクションのキーと同じで大丈夫です）";
      case 6: return "ダッシュに使うボタンです。（押しっぱなしにします）";
      case 7: return "ジャンプに使うボタンです。";
      case 8: return "キャラクターごとに使えるスペシャルアクションのボタンです。";
      case 9: return "ネットワークモードのコミュニケーションボタンです。";
      case 10: return "ポーズメニューを開くボタンです。";
      default: return nullptr;
    }
  }
  if (state == CKeyConfigManager::kChooseRow && notKept) return kNotKeptHelp;
  if (state == CKeyConfigManager::kChooseRow && row == CKeyConfigManager::kEndRow) {
    return "キーコンフィグ終了です。楽しく遊んでください♪";
  }
  if (state == CKeyConfigManager::kChooseRow) {
    return "キー設定するプレイヤーのところで、決定キーか右キーを押してください。ESCで初期化します。";
  }
  return nullptr;
}

}  // namespace

// The upper bound must follow the size of kKeyNames: 238 entries make 237 the last valid index.
// Zero, negative and unnamed codes all give "unknown".
const char* KeyConfigKeyName(int code) {
  if (code <= 0 || code > 237 || !kKeyNames[code]) return "unknown";
  return kKeyNames[code];
}

std::shared_ptr<IKeyEvents> MakeEngineKeyEvents() { return std::make_shared<CEngineKeyEvents>(); }

// Starts a visit on the first row with the records reloaded from the live key map. It leaves
// requestedPlayer_ alone, so EditPlayer may be called before or after it.
void CKeyConfigManager::Init() {
  row_ = 0;
  resetChoice_ = 0;
  counter_ = 0;
  state_ = kChooseRow;
  lastState_ = kChooseRow;
  step_ = 0;
  finished_ = 0;
  CopyKeyMapToRecords();
  const IInputDevices& devices = InputDevices();
  for (int i = 0; i < kMaxPads; ++i) {
    stPadState pad;
    padPresent_[i] = devices.GetPadState(i, &pad) ? 1 : 0;
    // The state read now also serves as the previous one, so a pad button already held when the
    // screen opens does not count as a new press. Pads absent at this moment are skipped by
    // ReadDirections until Init runs again.
    previousPads_[i] = padPresent_[i] ? pad : stPadState{};
    pads_[i] = previousPads_[i];
    padDirections_[i] = stDirections{};
    previousPadDirections_[i] = stDirections{};
  }
  initialised_ = 1;
}

// Takes effect at the next Update, which runs Init again; until then finished_ and the row keep
// their values.
void CKeyConfigManager::Reset() {
  counter_ = 0;
  initialised_ = 0;
}

// Only notes the player; Update applies it after a possible Init, which would otherwise put the
// screen back on the row list. A number out of range is ignored.
void CKeyConfigManager::EditPlayer(int32_t player) {
  if (player >= 0 && player < kMaxPlayers) requestedPlayer_ = player;
}

void CKeyConfigManager::CopyKeyMapToRecords() {
  for (int p = 0; p < kMaxPlayers; ++p) {
    const stPlayerKeyMap& map = KeyMaps()[p];
    stKeyConfigRecord& record = players_[p];
    record.padNo = map.padNo;
    record.useKeyboard = map.useKeyboard;
    for (int b = 0; b < kButtonCount; ++b) {
      record.keys[b] = map.keys[b];
      // Pad records use the same indices as keys, while the map stores pad buttons without the
      // directions; hence the offset, and -1 where a direction has no button.
      record.padButtons[b] = b < kFirstPadButton ? -1 : map.padButtons[b - kFirstPadButton];
    }
  }
}

void CKeyConfigManager::Update() {
  if (!initialised_) Init();
  if (requestedPlayer_ >= 0) {
    row_ = requestedPlayer_;
    state_ = kAssign;
    // Needed here as well as below: if a request arrives during another assignment, state_ equals
    // lastState_ and the block below does not run.
    step_ = 0;
    edit_ = players_[row_];
    requestedPlayer_ = -1;
  }
  // A handler that changes state_ need not clear the counter or the step: the next Update sees the
  // difference and does so before the new state's handler runs.
  if (state_ != lastState_) {
    counter_ = 0;
    step_ = 0;
    lastState_ = state_;
  }
  ReadDirections();
  counter_ = counter_ >= kCounterWrap ? 0 : counter_ + 1;
  switch (state_) {
    case kChooseRow: UpdateChooseRow(); break;
    case kAssign: UpdateAssign(); break;
    case kConfirmReset: UpdateConfirmReset(); break;
    default: state_ = kChooseRow; break;
  }
  // Must come after the handlers, since they compare the current input with the previous one;
  // copying earlier would hide every new pad press from them.
  for (int i = 0; i < kMaxPads; ++i) {
    if (!padPresent_[i]) continue;
    previousPads_[i] = pads_[i];
    previousPadDirections_[i] = padDirections_[i];
  }
  previousKeyCode_ = keyCode_;
}

// Fills edges_ with the directions newly pressed this frame, from any source, so that the row list
// and the reset query need not know the device.
void CKeyConfigManager::ReadDirections() {
  edges_ = stDirections{};
  const IInputDevices& devices = InputDevices();
  for (int i = 0; i < kMaxPads; ++i) {
    if (!padPresent_[i]) continue;
    // A pad that went away reads as released; it counts again when it returns.
    if (!devices.GetPadState(i, &pads_[i])) pads_[i] = stPadState{};
    stDirections& now = padDirections_[i];
    const stDirections& before = previousPadDirections_[i];
    PadDirections(pads_[i], &now.up, &now.down, &now.left, &now.right);
    edges_.up |= now.up && !before.up;
    edges_.down |= now.down && !before.down;
    edges_.left |= now.left && !before.left;
    edges_.right |= now.right && !before.right;
  }
  keyCode_ = GamePorts::KeyEvents().ReadFrameKeyEvent();
  // An arrow key moves the bar only while no player has it bound; a bound one is left to the
  // button loop below, so it acts as its binding says. A code equal to last frame's gives no new
  // move.
  if (keyCode_ != previousKeyCode_ && !IsKeyBound(keyCode_)) {
    if (keyCode_ == kKeyUp) edges_.up = 1;
    if (keyCode_ == kKeyDown) edges_.down = 1;
    if (keyCode_ == kKeyRight) edges_.right = 1;
    if (keyCode_ == kKeyLeft) edges_.left = 1;
  }
  for (int p = 0; p < kMaxPlayers; ++p) {
    const uint16_t pressed = ButtonStates()[p].pressed;
    // Each player adds at most one direction per frame, in the order up, down, right, left: up and
    // right pressed together give only up.
    if (pressed & BUTTON_UP) {
      edges_.up = 1;
    } else if (pressed & BUTTON_DOWN) {
      edges_.down = 1;
    } else if (pressed & BUTTON_RIGHT) {
      edges_.right = 1;
    } else if (pressed & BUTTON_LEFT) {
      edges_.left = 1;
    }
  }
}

bool CKeyConfigManager::AnyPadButtonZeroPressed() const {
  for (int i = 0; i < kMaxPads; ++i) {
    // Compared with the previous frame so that holding the button accepts once and does not run on
    // into the next state.
    if (padPresent_[i] && pads_[i].buttons[0] == 1 && previousPads_[i].buttons[0] != 1) return true;
  }
  return false;
}

bool CKeyConfigManager::AnyPlayerPressedOk() const {
  for (int p = 0; p < kMaxPlayers; ++p) {
    if (ButtonStates()[p].pressed & BUTTON_OK) return true;
  }
  return false;
}

void CKeyConfigManager::UpdateChooseRow() {
  if (keyCode_ == kKeyEscape && IsNewKey()) {
    state_ = kConfirmReset;
    resetChoice_ = 0;
    return;
  }
  if (edges_.up) {
    // The list wraps at both ends: up from row 0 goes to the end row, and down from there to row
    // 0.
    row_ = row_ <= 0 ? kEndRow : row_ - 1;
    RequestSound(kSoundMove);
  }
  if (edges_.down) {
    row_ = row_ >= kEndRow ? 0 : row_ + 1;
    RequestSound(kSoundMove);
  }
  // Right is not excluded because it opens the row, as the help text says. The other arrows must
  // not open it.
  const bool keyAccepts = IsNewKey() && keyCode_ != kKeyUp && keyCode_ != kKeyLeft && keyCode_ != kKeyDown &&
                          !IsKeyBound(keyCode_);
  if (!(AnyPadButtonZeroPressed() || AnyPlayerPressedOk() || edges_.right || keyAccepts)) return;
  if (row_ == kEndRow) {
    finished_ = 1;
  } else {
    state_ = kAssign;
    step_ = 0;
    // The steps change this copy, so leaving with ESC keeps the player's record and live keys as
    // they were.
    edit_ = players_[row_];
  }
  RequestSound(kSoundDecide);
}

void CKeyConfigManager::UpdateAssign() {
  if (keyCode_ == kKeyEscape && IsNewKey()) {
    state_ = kChooseRow;
    return;
  }
  // 0 stands for no usable key this frame, which covers held keys, ESC and the function keys.
  const int32_t key = (IsNewKey() && keyCode_ != kKeyEscape && !IsFunctionKey(keyCode_)) ? keyCode_ : 0;
  // Reached one Update after the last button was assigned; input of this frame is not assigned to
  // anything.
  if (step_ >= kStepDone) {
    StoreEditRecord();
    return;
  }
  // The first input picks the device for the whole record. A key is taken as the up key and the
  // other directions follow one by one; a pad direction settles all four at once, so the pad goes
  // straight to the OK step. A key wins over a pad in the same frame.
  if (step_ == 0) {
    if (key != 0) {
      edit_.useKeyboard = 1;
      edit_.keys[0] = key;
      step_ = 1;
      RequestSound(kSoundDecide);
      return;
    }
    for (int i = 0; i < kMaxPads; ++i) {
      if (!padPresent_[i]) continue;
      const stDirections& now = padDirections_[i];
      const stDirections& before = previousPadDirections_[i];
      // Tested pad by pad, not through edges_, because the number of the pad that moved must be
      // stored.
      if ((now.up && !before.up) || (now.down && !before.down) || (now.left && !before.left) ||
          (now.right && !before.right)) {
        edit_.useKeyboard = 0;
        edit_.padNo = i;
        step_ = kStepOk;
        RequestSound(kSoundDecide);
        return;
      }
    }
    return;
  }
  if (edit_.useKeyboard) {
    if (key != 0) AssignKey(key);
  } else {
    AssignPadButton();
  }
}

// Refuses a key already taken by an earlier step, without sound and staying on the step. Steps 6
// to 9 may reuse the OK or cancel key. Example: key 44 set for OK at step 4 is accepted again at
// step 6, but refused at step 7, since index 6 now holds it.
void CKeyConfigManager::AssignKey(int32_t key) {
  const bool mayShareMenuKey = step_ >= kStepDash && step_ <= kStepCommunication;
  // Stops before step_, as the later entries still hold the old bindings and must not block a key.
  for (int b = 0; b < step_; ++b) {
    if (edit_.keys[b] != key) continue;
    if (mayShareMenuKey && (b == kStepOk || b == kStepCancel)) continue;
    return;
  }
  edit_.keys[step_] = key;
  ++step_;
  RequestSound(kSoundDecide);
}

void CKeyConfigManager::AssignPadButton() {
  if (step_ < kStepOk) return;
  const int pad = edit_.padNo;
  if (pad < 0 || pad >= kMaxPads || !padPresent_[pad]) return;
  int32_t button = -1;
  for (int b = 0; b < kPadButtonSlots - 1; ++b) {
    padPressed_[b] = pads_[pad].buttons[b] == 1 && previousPads_[pad].buttons[b] != 1;
    // When several buttons go down in one frame, the lowest number wins.
    if (button < 0 && padPressed_[b]) button = b;
  }
  if (button < 0) return;
  // firstDistinct is the first step whose button must differ. Cancel is compared with OK, steps 7
  // to 9 with dash and what follows it, pause with everything from OK on. Example: with OK on 2
  // and dash on 3, step 7 may take 2 but not 3.
  int firstDistinct = step_;  // OK and dash take any button
  if (step_ == kStepCancel) firstDistinct = kStepOk;
  if (step_ > kStepDash && step_ < kStepPause) firstDistinct = kStepDash;
  if (step_ == kStepPause) firstDistinct = kStepOk;
  for (int b = firstDistinct; b < step_; ++b) {
    if (edit_.padButtons[b] == button) return;
  }
  edit_.padButtons[step_] = button;
  ++step_;
  RequestSound(kSoundDecide);
}

void CKeyConfigManager::StoreEditRecord() {
  state_ = kChooseRow;
  players_[row_] = edit_;
  stPlayerKeyMap& map = KeyMaps()[row_];
  // Only the chosen device's part of the map is replaced, so the bindings for the other device
  // survive. Values out of range leave the old entry in place instead of being cut by the cast:
  // 300 as a byte would become 44.
  if (edit_.useKeyboard) {
    for (int b = 0; b < kButtonCount; ++b) {
      if (edit_.keys[b] > 0 && edit_.keys[b] < 256) map.keys[b] = static_cast<uint8_t>(edit_.keys[b]);
    }
  } else {
    if (edit_.padNo >= -1 && edit_.padNo < kMaxPads) map.padNo = static_cast<int8_t>(edit_.padNo);
    for (int i = 0; i < kPadButtonCount; ++i) {
      const int32_t button = edit_.padButtons[kFirstPadButton + i];
      if (button >= 0 && button <= kPadButtonMax) map.padButtons[i] = static_cast<uint8_t>(button);
    }
  }
  map.useKeyboard = edit_.useKeyboard ? 1 : 0;
  WriteKeys();
  // Runs whether or not the write succeeded, as the new keys are in force until the game ends
  // either way.
  GamePorts::TalkManager().ApplyKeyConfig();
}

const char* CKeyConfigManager::GetHelpText() const { return HelpText(state_, row_, step_, writeError_ != 0); }

void CKeyConfigManager::WriteKeys() {
  // Overwritten by every attempt, so a later write that succeeds also removes the notice from the
  // help line.
  writeError_ = WriteKeyMap();
  if (writeError_ == 0) return;
  ReportSaveWriteFailure("key configuration", KeyMapPath(), writeError_, "The keys were NOT saved",
                         "the keys shown are used until the game ends; the file keeps what it had");
}

void CKeyConfigManager::UpdateConfirmReset() {
  // ESC answers no: a second ESC must not wipe every player's keys.
  if (keyCode_ == kKeyEscape && IsNewKey()) {
    state_ = kChooseRow;
    return;
  }
  if (edges_.left) resetChoice_ = 0;
  if (edges_.right) resetChoice_ = 1;
  const bool keyAccepts = keyCode_ != 0 && keyCode_ != kKeyUp && keyCode_ != kKeyLeft && keyCode_ != kKeyRight &&
                          keyCode_ != kKeyDown && !IsKeyBound(keyCode_);
  if (!(AnyPadButtonZeroPressed() || AnyPlayerPressedOk() || edges_.right || keyAccepts)) return;
  // 0 is the yes answer, drawn on the left. The records are copied after the defaults are set;
  // without that the list would go on showing the former keys and the next assignment would start
  // from them.
  if (resetChoice_ == 0) {
    SetDefaultKeyMap();
    CopyKeyMapToRecords();
    WriteKeys();
    GamePorts::TalkManager().ApplyKeyConfig();
  }
  state_ = kChooseRow;
}

void CKeyConfigManager::DrawBackground() {
  // All four slots are begun, ended and rendered as a group, though this method draws into slots 3
  // and 4 only.
  for (int slot = 3; slot <= 6; ++slot) BeginImageSlot(slot);
  DrawImage(3, Rect(0, 0, 1024, 576), Rect(0, 0, 1024, 576), kWhite, kDepth);
  DrawImage(4, Rect(0, 0, 1024, 686), Rect(0, 0, 1024, 686), kWhite, kDepth);
  for (int slot = 3; slot <= 6; ++slot) EndImageSlot(slot);
  for (int slot = 3; slot <= 6; ++slot) RenderImageSlot(slot);
}

void CKeyConfigManager::Draw() {
  DrawBackground();
  DrawState();
}

void CKeyConfigManager::DrawState() {
  // The cursor has 11 pictures, 40 apart on the sheet, each kept for three counts: at counter 7
  // the picture is 7 / 3 = 2 and its source starts at 522 + 80 = 602.
  const float frame = static_cast<float>((counter_ / 3) % 11);
  const stRect2D cursorSource = Rect(522 + 40 * frame, 562, 40, 30);
  const stRect2D barSource = Rect(520, 596, 320, 34);
  // Rows are 42 apart and the end row stands one extra line lower. Row 2 gives 84, so its bar is
  // drawn at 109 + 84 = 193.
  const float rowY = static_cast<float>(42 * row_ + (row_ == kEndRow ? 42 : 0));
  BeginImageSlot(kSheetSlot);
  DrawImage(kSheetSlot, Rect(0, 0, 1024, 550), Rect(0, 13, 1024, 550), kWhite, kDepth);
  DrawImage(kSheetSlot, Rect(0, 600, 240, 240), Rect(45, 110, 240, 240), kWhite, kDepth);
  DrawImage(kSheetSlot, Rect(390, 562, 120, 433), Rect(435, 55, 120, 433), kWhite, kDepth);
  if (state_ == kAssign) {
    // Steps are 36 apart, the same spacing as the text in DrawMappingList, and both must change
    // together. Step 4 puts the bar at 239, just above its text line at 244.
    const float stepY = static_cast<float>(36 * step_);
    DrawImage(kSheetSlot, barSource, Rect(420, 95 + stepY, 320, 34), kWhite, kDepth);
    DrawImage(kSheetSlot, cursorSource, Rect(380, 98 + stepY, 40, 30), kWhite, kDepth);
  } else {
    DrawImage(kSheetSlot, barSource, Rect(40, 109 + rowY, 320, 34), kWhite, kDepth);
    DrawImage(kSheetSlot, cursorSource, Rect(5, 112 + rowY, 40, 30), kWhite, kDepth);
  }
  EndImageSlot(kSheetSlot);
  RenderImageSlot(kSheetSlot);

  CFontSprite2D* font = GetFontSlot(kTextFont);
  VeskFontSprite::Begin(font, 0);
  if (const char* help = GetHelpText()) DrawText(help, 10, 530);
  if (state_ == kAssign) {
    // Only the steps already assigned are listed, so the line under the bar stays empty until its
    // button is pressed.
    DrawMappingList(edit_, step_);
  } else {
    // The end row has no record of its own and shows that of the last player row.
    DrawMappingList(players_[row_ < kEndRow ? row_ : kEndRow - 1], kButtonCount);
  }
  VeskFontSprite::End(font);
  VeskFontSprite::Rendering(font);
  // Comes after the list's text is rendered, since the query has its own image and text batches
  // and belongs on top.
  if (state_ == kConfirmReset) DrawResetQuery();
}

void CKeyConfigManager::DrawMappingList(const stKeyConfigRecord& record, int lines) {
  char text[32];
  if (record.useKeyboard) {
    DrawText("キーボード", 600, 55);
  } else {
    std::snprintf(text, sizeof(text), "パッド %d", record.padNo);
    DrawText(text, 600, 55);
  }
  static const char* const kArrows[4] = {"↑", "↓", "←", "→"};
  // Keeps the loop inside the record's arrays whatever count the caller passes.
  if (lines > kButtonCount) lines = kButtonCount;
  for (int i = 0; i < lines; ++i) {
    const int y = 100 + 36 * i;
    if (record.useKeyboard) {
      DrawText(KeyConfigKeyName(record.keys[i]), 600, y);
    } else if (i < kFirstPadButton) {
      DrawText(kArrows[i], 600, y);
    } else {
      std::snprintf(text, sizeof(text), "%d", record.padButtons[i]);
      DrawText(text, 600, y);
    }
  }
}

void CKeyConfigManager::DrawResetQuery() {
  BeginImageSlot(kQuerySlot);
  DrawImage(kQuerySlot, Rect(0, 0, 32, 32), Rect(267, 166, 451, 244), kQueryTint, kDepth);
  // The mark spans 330 to 450 for yes and 505 to 625 for no, around the words at 370 and 530;
  // moving a word means moving its mark.
  DrawImage(kQuerySlot, Rect(500, 500, 32, 32), Rect(resetChoice_ == 0 ? 330.0f : 505.0f, 310, 120, 40), kQueryTint,
            kDepth);
  EndImageSlot(kQuerySlot);
  RenderImageSlot(kQuerySlot);
  CFontSprite2D* font = GetFontSlot(kTextFont);
  VeskFontSprite::Begin(font, 0);
  DrawText("キーコンフィグをリセットしますか？", 299, 198);
  DrawText("はい", 370, 320);
  DrawText("いいえ", 530, 320);
  VeskFontSprite::End(font);
  VeskFontSprite::Rendering(font);
}
