/*
 * Runs the options screen: a list of rows for volumes, switches, port and player name, drawn from
 * one sheet with a dialog laid over it for the two text boxes. Update sets the screen up on its
 * first call and then sends input either to the list or to the open box, as editing_ says. List
 * changes act on the save data in memory at once but reach the disk only through the end row,
 * while port and name are written when their box is submitted. A failed write is kept in
 * writeError_, which replaces the row's hint. Reset makes the next Update start afresh.
 */
#include "src/scenes/CConfigManager.h"

#include <cstring>
#include <string>

#include "engine/core/VeskLog.h"
#include "engine/core/VeskSettings.h"
#include "engine/dialog/VeskDialog.h"
#include "engine/font/FontLayout.h"
#include "engine/font/VeskFontSprite.h"
#include "engine/graphics/VeskSprite.h"
#include "src/Network/NetSetting.h"
#include "src/shell/ButtonState.h"
#include "src/shell/CBGMManager.h"
#include "src/shell/CSoundEffectBank.h"
#include "src/shell/ImageSlots.h"
#include "src/shell/KeyMap.h"
#include "src/shell/SaveData.h"
#include "src/shell/SoundRequest.h"
#include "src/shell/VeskMain.h"
#include "src/stage/CIngameConstant.h"

namespace {

constexpr float kDepth = 32767.0f;
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr int kVirtualKeyEscape = 0x1B;
constexpr int kSoundChange = 51;
constexpr int kVolumeStep = 5;
// A frame draws at most 22 squares of 6 vertices from the sheet.
constexpr uint32_t kSheetVertices = 256;

// The texts are indexed by row_, so their order has to follow the row constants.
const char* const kHints[CConfigManager::ROW_COUNT] = {
    "BGMの音量を調整します。←か→のキーを押してください。",
    "効果音の音量を調整します。←か→のキーを押してください。",
    "みんなで遊ぶときのモードを変更します。基本はなかよしで。",
    "ネットワークモードで使用するポート番号を設定します。キーボードで入力してください。",
    "有効にするとUPnPを使ってポート開放を行います。",
    "有効にすると起動時に新しいバージョンがあった場合通知・更新します。",
    "ネットモードで使用するプレイヤー名を決めます。キーボード入力で８文字までです。",
    "コンフィグを終了します。楽しく遊んでください♪",
};
const char* const kWriteFailedHint = "設定を保存できませんでした。";
constexpr int kHintX = 10, kHintY = 530;
// The hint keeps the same margin on the right as on the left.
constexpr int kHintRight = 1024 - kHintX;
// Closer than this the glyphs would touch.
constexpr int kTightestHintSpacing = -4;

// Source and target have the same size, so pictures are drawn unscaled; a slot that is not there
// draws nothing.
void Square(int slot, float sx, float sy, float w, float h, float dx, float dy, uint32_t colour = kWhite) {
  stImageSlot* s = GetImageSlot(slot);
  if (s == nullptr) return;
  const stRect2D source{sx, sy, w, h};
  VeskSprite::DrawSquare(s->sprite, stRect2D{dx, dy, w, h}, kDepth, &source, colour, 1);
}

// The port as typed: 1 to 5 decimal digits and nothing else, 1..65535.
bool ParsePort(const char16_t* text, uint16_t* port) {
  if (text == nullptr || *text == 0) return false;
  uint32_t value = 0;
  int digits = 0;
  for (const char16_t* c = text; *c != 0; ++c) {
    // The digit limit also keeps the sum small: five digits give at most 99999, which cannot
    // overflow before the range test. Leading zeros pass, so "00080" is port 80. On failure the
    // caller's port is left untouched.
    if (*c < u'0' || *c > u'9' || ++digits > 5) return false;
    value = value * 10 + static_cast<uint32_t>(*c - u'0');
  }
  if (value < 1 || value > 65535) return false;
  *port = static_cast<uint16_t>(value);
  return true;
}

std::u16string PortText(uint16_t port) {
  const std::string digits = std::to_string(port);
  return std::u16string(digits.begin(), digits.end());
}

void PlaySound(int id) { CSoundEffectBank::GetInstance()->Request(id); }

// Player 1 plays on the keyboard: the OK and cancel keys then type into the box instead.
bool Player1OnKeyboard() { return KeyMaps()[0].useKeyboard == 1; }

// A write the player asked for that failed (a full disk, say): the screen shows that nothing was stored, and
// the log (echoed on standard error) gives the reason and the file.
void ReportWriteFailure(const std::string& path, int error) {
  if (error != 0) VeskLog::WriteError("options: %s was not written: %s", path.c_str(), std::strerror(error));
}

}  // namespace

// The dialog's callback captures this object, so the dialog has to go before the object does.
CConfigManager::~CConfigManager() { ReleaseDialog(); }

// Setting the handle to 0 makes a second call harmless, which Init and the destructor rely on.
void CConfigManager::ReleaseDialog() {
  if (dialog_ != 0) VeskDialog::Release(dialog_);
  dialog_ = 0;
}

void CConfigManager::Init() {
  LoadImageSlot(kImageSlot, "img/system/config.png", kSheetVertices);
  closed_ = false;
  row_ = 0;
  frame_ = 0;
  for (int32_t& f : flashes_) f = 0;
  editing_ = EDIT_NONE;
  submitRequest_ = false;
  writeError_ = 0;
  const stGlobalSave& g = GetSaveData().global;
  musicVolume_ = g.bgmVolume;
  soundVolume_ = g.seVolume;
  // The switches hold the position on screen, the inverse of the saved flag: a saved 1 gives
  // position 0, the left one, and a saved 0 gives position 1. The toggles in UpdateList convert
  // back the same way.
  modeSwitch_ = g.friendlyMode == 0 ? 1 : 0;
  upnpSwitch_ = g.upnpEnabled == 0 ? 1 : 0;
  updateSwitch_ = g.updateCheck == 0 ? 1 : 0;

  // Reset leaves the dialog in place, so a second Init still finds the old one and has to release
  // it before the handle is overwritten.
  ReleaseDialog();
  int width = 0;
  int height = 0;
  Vesk::GetScreenInfo(&width, &height, nullptr);
  // The callback just records the submission; Update acts on it, so a box is written and closed in
  // one place whether the request came from the dialog or from a pad.
  dialog_ = VeskDialog::Create(0, 0, width, height, [this](uint32_t event, int32_t id) {
    if (event == VeskDialog::kEventEditBoxString && (id == kPortBox || id == kNameBox)) submitRequest_ = true;
  });
  if (dialog_ == 0) return;  // every dialog place is taken: the port and name rows stay closed
  const int font = GetDialogFont();
  VeskDialog::AddEditBox(dialog_, kPortBox, PortText(ReadNetSettingPort()).c_str(), 376, 289, 100, 26, font, kWhite,
                         false);
  VeskDialog::AddEditBox(dialog_, kNameBox, ReadNetSettingUserName().c_str(), 376, 408, 200, 26, font, kWhite, false);
  // Five characters are enough for the largest port, 65535.
  VeskDialog::SetMaxTextLength(dialog_, kPortBox, 5);
  VeskDialog::SetMaxTextLength(dialog_, kNameBox, 8);
  VeskDialog::SetKeyboardInputEnable(dialog_, false);
  VeskDialog::SetMouseInputEnable(dialog_, false);
  VeskDialog::SetImeEnable(dialog_, kPortBox, false);
  // Both boxes start disabled and show the stored values; OpenBox enables the one to be edited.
  VeskDialog::SetEnable(dialog_, kPortBox, false);
  VeskDialog::SetEnable(dialog_, kNameBox, false);
}

// An image the slot does not own is left alone. Clearing initialised_ makes the next Update run
// Init, which reloads the sheet and reads the saved values again.
void CConfigManager::Reset() {
  if (stImageSlot* s = GetImageSlot(kImageSlot); s != nullptr && !s->notOwned) ReleaseImageSlot(kImageSlot);
  initialised_ = false;
  closed_ = false;
}

void CConfigManager::Update() {
  if (!initialised_) {
    Init();
    initialised_ = true;
  }
  ++frame_;
  const uint16_t pressed = ButtonStates()[0].pressed;
  // The state is tested once per call, so the OK press that opens a box in UpdateList is not also
  // taken as its submission.
  if (editing_ == EDIT_NONE) {
    // Leaving this way writes no file, but the changes made in the list stay in the save data in
    // memory and remain in effect.
    if (pressed & BUTTON_CANCEL) {
      closed_ = true;
      return;
    }
    UpdateList(pressed);
    if (closed_) return;
  } else {
    // On a keyboard the OK and cancel buttons may be letters being typed, so they count only for a
    // pad. A keyboard player submits through the dialog's event and cancels with Escape, which
    // also works for a pad player.
    const bool pad = !Player1OnKeyboard();
    const bool submit = (pad && (pressed & BUTTON_OK)) || submitRequest_;
    const bool cancel = (pad && (pressed & BUTTON_CANCEL)) || WasKeyPressed(kVirtualKeyEscape);
    if (editing_ == EDIT_PORT) {
      UpdatePortBox(submit, cancel);
    } else {
      UpdateNameBox(submit, cancel);
    }
  }
  // A request is good for one update; dropping it here keeps a late event from submitting a box
  // that is opened afterwards.
  submitRequest_ = false;
}

void CConfigManager::UpdateList(uint16_t pressed) {
  if (pressed & BUTTON_DOWN) {
    ++row_;
    PlaySound(kSoundCursor);
  }
  if (pressed & BUTTON_UP) {
    --row_;
    PlaySound(kSoundCursor);
  }
  // The list wraps: up from row 0 goes to the last row, and down from the last row goes to row 0.
  if (row_ < 0) row_ = ROW_COUNT - 1;
  if (row_ >= ROW_COUNT) row_ = 0;
  // A flash set to 255 loses 25 per update and is gone after 11: ten steps leave 5, and the next
  // gives 0. This runs before the rows are handled, so a new flash is first drawn at full
  // strength. While a box is open the flashes stand still.
  for (int32_t& f : flashes_) f = f > 25 ? f - 25 : 0;

  stSaveData& save = GetSaveData();
  const bool toggle = (pressed & (BUTTON_LEFT | BUTTON_RIGHT)) != 0;
  const bool ok = (pressed & BUTTON_OK) != 0;
  switch (row_) {
    case ROW_MUSIC:
      if (!(pressed & (BUTTON_LEFT | BUTTON_RIGHT))) break;
      ChangeVolume(pressed, &musicVolume_, FLASH_MUSIC_RIGHT, FLASH_MUSIC_LEFT);
      save.global.bgmVolume = musicVolume_;
      CBGMManager::GetInstance()->SetVolume(static_cast<float>(musicVolume_));
      CBGMManager::GetInstance()->ApplyVolume();
      break;
    case ROW_SOUND:
      if (!(pressed & (BUTTON_LEFT | BUTTON_RIGHT))) break;
      ChangeVolume(pressed, &soundVolume_, FLASH_SOUND_RIGHT, FLASH_SOUND_LEFT);
      save.global.seVolume = soundVolume_;
      // The volume is set before the sound is requested, so the player hears the change at the new
      // level.
      CSoundEffectBank::GetInstance()->SetVolume(static_cast<float>(soundVolume_));
      PlaySound(kSoundChange);
      break;
    case ROW_MODE:
      if (!toggle) break;
      PlaySound(kSoundChange);
      modeSwitch_ = modeSwitch_ == 0 ? 1 : 0;
      // The saved flag is the inverse of the switch, while playMode takes the switch itself:
      // position 0 stores friendlyMode 1 and sets playMode 0.
      save.global.friendlyMode = modeSwitch_ == 0 ? 1 : 0;
      CIngameConstant::GetInstance()->playMode = modeSwitch_;
      break;
    case ROW_UPNP:
      if (!toggle) break;
      PlaySound(kSoundChange);
      upnpSwitch_ = upnpSwitch_ == 0 ? 1 : 0;
      save.global.upnpEnabled = upnpSwitch_ == 0 ? 1 : 0;
      break;
    case ROW_UPDATE:
      if (!toggle) break;
      PlaySound(kSoundChange);
      updateSwitch_ = updateSwitch_ == 0 ? 1 : 0;
      save.global.updateCheck = updateSwitch_ == 0 ? 1 : 0;
      break;
    case ROW_PORT:
      if (ok) OpenBox(kPortBox, EDIT_PORT);
      break;
    case ROW_NAME:
      if (ok) OpenBox(kNameBox, EDIT_NAME);
      break;
    case ROW_END:
      if (!ok) break;
      // This row is where the list's values are written to disk; the screen closes only if that
      // succeeds.
      writeError_ = WriteGlobalSave(save);
      ReportWriteFailure(GetSaveFolderPath() + "globalsave.dat", writeError_);
      if (writeError_ != 0) {
        // The player sees that nothing was stored; cancel still leaves with the values in memory.
        PlaySound(kSoundBack);
        break;
      }
      PlaySound(kSoundChange);
      closed_ = true;
      break;
    default:
      break;
  }
}

// Left and right pressed together cancel out, yet both arrows flash.
void CConfigManager::ChangeVolume(uint16_t pressed, int32_t* volume, int rightFlash, int leftFlash) {
  if (pressed & BUTTON_RIGHT) {
    *volume += kVolumeStep;
    flashes_[rightFlash] = 255;
  }
  if (pressed & BUTTON_LEFT) {
    *volume -= kVolumeStep;
    flashes_[leftFlash] = 255;
  }
  // The limits are applied after the step, so a stored value that is no multiple of 5 still ends
  // on them: 98 goes up to 103 and becomes 100, and 3 goes down to -2 and becomes 0.
  if (*volume >= 100) {
    *volume = 100;
  } else if (*volume <= 0) {
    *volume = 0;
  }
}

void CConfigManager::OpenBox(int32_t box, int32_t editing) {
  // Without a dialog there is nothing to type into, so editing_ must stay EDIT_NONE or the list
  // would stop taking input.
  if (dialog_ == 0) return;
  // An earlier failure would otherwise hide the hint that explains this box.
  writeError_ = 0;
  VeskDialog::SetEnable(dialog_, box, true);
  VeskDialog::SetFocus(dialog_, box);
  editing_ = editing;
}

// Cancelling reads the stored value again, which discards what was typed.
void CConfigManager::ShowStoredPort() {
  VeskDialog::SetText(dialog_, kPortBox, PortText(ReadNetSettingPort()).c_str());
}

void CConfigManager::ShowStoredName() {
  VeskDialog::SetText(dialog_, kNameBox, ReadNetSettingUserName().c_str());
}

void CConfigManager::UpdatePortBox(bool submit, bool cancel) {
  // Submit is tested first, so it wins when both arrive in the same update, even if the text is
  // then refused.
  if (submit) {
    uint16_t port = 0;
    // Text that is no valid port leaves the box open with the text unchanged, for the player to
    // correct or cancel.
    if (!ParsePort(VeskDialog::GetText(dialog_, kPortBox), &port)) return;
    writeError_ = WriteNetSettingPort(port);
    ReportWriteFailure(NetSettingPath(), writeError_);
    if (writeError_ != 0) return;  // the box stays open under the failure message
    // Writing the parsed number back removes leading zeros: "00080" becomes "80".
    VeskDialog::SetText(dialog_, kPortBox, PortText(port).c_str());
    VeskDialog::SetEnable(dialog_, kPortBox, false);
    editing_ = EDIT_NONE;
  } else if (cancel) {
    ShowStoredPort();
    VeskDialog::SetEnable(dialog_, kPortBox, false);
    editing_ = EDIT_NONE;
    writeError_ = 0;
  }
}

void CConfigManager::UpdateNameBox(bool submit, bool cancel) {
  if (submit) {
    const char16_t* text = VeskDialog::GetText(dialog_, kNameBox);
    // An empty name is refused without a message, and the box stays open.
    if (text == nullptr || *text == 0) return;
    writeError_ = WriteNetSettingUserName(text);
    ReportWriteFailure(NetSettingPath(), writeError_);
    // The box stays enabled after a failed write, so the typed name is kept and can be submitted
    // again.
    if (writeError_ != 0) {
      PlaySound(kSoundBack);
      return;
    }
    VeskDialog::SetEnable(dialog_, kNameBox, false);
    editing_ = EDIT_NONE;
    PlaySound(kSoundChange);
  } else if (cancel) {
    ShowStoredName();
    VeskDialog::SetEnable(dialog_, kNameBox, false);
    editing_ = EDIT_NONE;
    writeError_ = 0;
    PlaySound(kSoundBack);
  }
}

const char* CConfigManager::GetHintText() const {
  // A failure takes precedence over the row hints until a box is opened or cancelled, a later
  // write succeeds, or Init runs.
  if (writeError_ != 0) return kWriteFailedHint;
  return row_ >= 0 && row_ < ROW_COUNT ? kHints[row_] : "";
}

int CConfigManager::HintSpacing(const CFontSprite2D& font, const char* text) {
  // At the font's own pitch the longest hints run past the screen's right edge.
  stFontStyle style = font.GetStyle(eFontAdvance::Fixed);
  // Spacing is tried from 0 downwards until the measured text ends at or before x 1014. If -3 is
  // still too wide the loop ends at -4, which is used without measuring, so a longer text could
  // still run over.
  for (style.spacing = 0; style.spacing > kTightestHintSpacing; --style.spacing) {
    if (FontLayout::Measure(font, text, kHintX, kHintY, style).x <= kHintRight) break;
  }
  return style.spacing;
}

// Slots 3 and 4 are not loaded by this class; each is rendered before the next begins, which puts
// slot 4 over slot 3 and both under the options sheet.
void CConfigManager::DrawTitleBackdrop() {
  BeginImageSlot(3);
  Square(3, 0, 0, 1024, 576, 0, 0);
  EndImageSlot(3);
  RenderImageSlot(3);
  BeginImageSlot(4);
  Square(4, 0, 0, 1024, 686, 0, 0);
  EndImageSlot(4);
  RenderImageSlot(4);
}

void CConfigManager::Draw() {
  DrawTitleBackdrop();

  BeginImageSlot(kImageSlot);
  Square(kImageSlot, 0, 0, 1024, 553, 0, 13);
  // Rows are 40 pixels apart, with one extra gap of 40 before ROW_MODE. The first row puts the
  // pointer at y 125.
  const float y = static_cast<float>(40 * row_ + (row_ >= ROW_MODE ? 40 : 0));
  // The pointer has 11 pictures side by side and shows each for 3 updates, so it repeats after 33:
  // frame 35 gives 35 / 3 = 11, which is picture 0 again.
  const int pointer = (frame_ / 3) % 11;
  Square(kImageSlot, static_cast<float>(342 + 40 * pointer), 630, 40, 30, 22, y + 125);
  Square(kImageSlot, 342, 665, 320, 34, 50, y + 125);
  if (editing_ != EDIT_NONE && (row_ == ROW_PORT || row_ == ROW_NAME)) {
    Square(kImageSlot, 342, 771, 259, 53, 360, y + 116);
  }

  // The digits lie side by side in the sheet, 27 pixels each, so 7 is taken from x 550 + 189 =
  // 739.
  const auto digit = [](int d, float x, float dy) {
    Square(kImageSlot, static_cast<float>(550 + 27 * d), 554, 27, 35, x, dy);
  };
  // Each length has its own start, which keeps the number centred between the arrows: 45 puts the
  // 4 at 260 and the 5 at 289, while a single digit stands at 275.
  const auto volume = [&](int32_t v, float dy) {
    if (v >= 100) {
      digit(1, 245, dy);
      digit(0, 274, dy);
      digit(0, 303, dy);
    } else if (v >= 10) {
      digit(v / 10, 260, dy);
      digit(v % 10, 289, dy);
    } else {
      digit(v < 0 ? 0 : v, 275, dy);
    }
  };
  volume(musicVolume_, 128);
  volume(soundVolume_, 168);

  Square(kImageSlot, 342, 554, 36, 38, 210, 122);
  Square(kImageSlot, 342, 554, 36, 38, 210, 164);
  Square(kImageSlot, 514, 554, 36, 38, 352, 122);
  Square(kImageSlot, 514, 554, 36, 38, 352, 164);
  // The flash value becomes the alpha of a white tint, so the lit arrow fades over the plain one
  // drawn before it: 230 gives 0xE6FFFFFF, and 0 makes it invisible.
  const auto lit = [](int32_t alpha) { return (static_cast<uint32_t>(alpha) << 24) | 0x00FFFFFFu; };
  Square(kImageSlot, 342, 592, 36, 38, 210, 122, lit(flashes_[FLASH_MUSIC_LEFT]));
  Square(kImageSlot, 342, 592, 36, 38, 210, 164, lit(flashes_[FLASH_SOUND_LEFT]));
  Square(kImageSlot, 514, 592, 36, 38, 352, 122, lit(flashes_[FLASH_MUSIC_RIGHT]));
  Square(kImageSlot, 514, 592, 36, 38, 352, 164, lit(flashes_[FLASH_SOUND_RIGHT]));

  // The marker sits at x 358 for position 0 and at 358 + 155 = 513 for position 1.
  Square(kImageSlot, 342, 734, 120, 37, static_cast<float>(358 + 155 * modeSwitch_), 246);
  Square(kImageSlot, 342, 734, 120, 37, static_cast<float>(358 + 155 * upnpSwitch_), 324);
  Square(kImageSlot, 342, 734, 120, 37, static_cast<float>(358 + 155 * updateSwitch_), 362);
  EndImageSlot(kImageSlot);
  RenderImageSlot(kImageSlot);

  if (CFontSprite2D* font = GetFontSlot(kHintFontSlot)) {
    // The spacing is measured for the text shown in this frame, since the hint changes with the
    // row and with a failed write.
    VeskFontSprite::Begin(font, HintSpacing(*font, GetHintText()));
    VeskFontSprite::DrawString(font, GetHintText(), kHintX, kHintY, kDepth, kWhite);
    VeskFontSprite::End(font);
    VeskFontSprite::Rendering(font);
  }

  // The dialog is rendered last so that its text lies over the box picture from the sheet.
  VeskDialog::Render(dialog_);
}
