/*
 * Takes window messages and text events to the control that should have them, and owns the dialogs
 * and fonts behind the numbers callers use. A message first has its mouse position scaled and
 * updates the modifier keys, then tries the text, composition or captured-mouse route, and is
 * offered to the dialogs in number order if still untaken. Events queued on the way are delivered
 * at the end of MsgProc. Focus and capture are plain pointers into dialogs, so releasing a dialog
 * must clear them. Initialize has to come before fonts, dialogs or input are accepted.
 */
#include "engine/dialog/CDialogManager.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/dialog/CDialogFontStore.h"
#include "engine/dialog/DialogText.h"
#include "engine/text/VeskString.h"
#include "platform/os/TextEncoding.h"

namespace {

// The mouse wheel message lies just past this range; its position is in screen coordinates, so it
// must not be scaled or offset like the others.
bool IsMouseMessage(uint32_t msg) { return msg >= WM_MOUSEMOVE && msg <= WM_MBUTTONDBLCLK; }

// The keys an input method keeps for itself while it composes.
bool IsCompositionKey(uint32_t key) {
  switch (key) {
    case VK_BACK:
    case VK_TAB:
    case VK_RETURN:
    case VK_SPACE:
    case VK_ESCAPE:
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
    case VK_HOME:
    case VK_END:
    case VK_DELETE:
      return true;
    default:
      return false;
  }
}

std::u16string TruncatedFace(const std::u16string& face) { return face.substr(0, VeskDialog::kMaxFaceName); }

}  // namespace

CDialogManager::CDialogManager() = default;

CDialogManager::~CDialogManager() { Finalize(); }

bool CDialogManager::Initialize() {
  // Starting again begins from empty tables; the factory, renderer and other sources set earlier
  // are kept.
  Finalize();
  initialized_ = true;
  return true;
}

void CDialogManager::Finalize() {
  for (int number = 1; number <= VeskDialog::kMaxDialogs; ++number) ReleaseDialog(number);
  focus_ = nullptr;
  capture_ = nullptr;
  events_.clear();
  commits_.clear();
  leadByte_ = 0;
  shift_ = control_ = false;
  // Runs before the fonts are destroyed, so the renderer lets go of its resources while they still
  // exist.
  if (renderer_ != nullptr) renderer_->ReleaseAll();
  fonts_.clear();
  initialized_ = false;
}

int CDialogManager::CreateFont(const stVeskFontDesc& desc) {
  if (!initialized_) return 0;
  const std::u16string face = TruncatedFace(desc.faceName);
  // Asking for "Arial" and then "ARIAL" with equal height and weight gives the same number.
  // Entries are not removed singly, so a number stays valid until Finalize.
  for (size_t i = 0; i < fonts_.size(); ++i) {
    const stVeskFontDesc& d = fonts_[i].desc;
    if (d.height == desc.height && d.weight == desc.weight && CDialogFontStore::SameFaceName(d.faceName, face)) {
      return static_cast<int>(i) + 1;
    }
  }
  // A failed attempt stores nothing, so the same description can be tried again later.
  std::unique_ptr<IDialogFont> font = fontFactory_ ? fontFactory_(desc) : nullptr;
  if (!font) return 0;
  stFontEntry entry;
  entry.desc = desc;
  entry.desc.faceName = face;
  entry.font = std::move(font);
  fonts_.push_back(std::move(entry));
  return static_cast<int>(fonts_.size());
}

IDialogFont* CDialogManager::GetFont(int number) const {
  if (number < 1 || number > static_cast<int>(fonts_.size())) return nullptr;
  return fonts_[static_cast<size_t>(number) - 1].font.get();
}

int CDialogManager::CreateDialog(int x, int y, int width, int height, VeskDialogCallback callback) {
  if (!initialized_) return 0;
  for (int i = 0; i < VeskDialog::kMaxDialogs; ++i) {
    if (!dialogs_[i]) {
      // The serial keeps counting even across Finalize, which tells a new dialog apart from an
      // earlier one that had the same number.
      dialogs_[i] = std::make_unique<CDialog>(this, i + 1, nextSerial_++, x, y, width, height, std::move(callback));
      return i + 1;
    }
  }
  return 0;
}

void CDialogManager::ReleaseDialog(int number) {
  CDialog* dialog = GetDialog(number);
  if (dialog == nullptr) return;
  // The pointers are cleared without OnFocusOut or OnCaptureLost, because the controls are about
  // to go away with their dialog.
  if (focus_ != nullptr && focus_->GetDialog() == dialog) focus_ = nullptr;
  if (capture_ != nullptr && capture_->GetDialog() == dialog) capture_ = nullptr;
  // Moved out first: the dialog's destruction may run the game's callback destructors, which may call back.
  std::unique_ptr<CDialog> gone = std::move(dialogs_[static_cast<size_t>(number) - 1]);
}

CDialog* CDialogManager::GetDialog(int number) const {
  if (number < 1 || number > VeskDialog::kMaxDialogs) return nullptr;
  return dialogs_[static_cast<size_t>(number) - 1].get();
}

int CDialogManager::GetDialogCount() const {
  return static_cast<int>(std::count_if(dialogs_.begin(), dialogs_.end(), [](const auto& d) { return d != nullptr; }));
}

bool CDialogManager::IsAlive(int number, uint64_t serial) const {
  const CDialog* d = GetDialog(number);
  // If dialog 2 with serial 7 is released and its entry reused with serial 8, an event queued for
  // serial 7 no longer matches.
  return d != nullptr && d->GetSerial() == serial;
}

bool CDialogManager::RequestFocus(CDialogControl* control) {
  if (control == nullptr || !control->CanHaveFocus()) return false;
  if (focus_ == control) return true;
  CDialogControl* old = focus_;
  // The new focus is in place before either control is told, so a handler that asks for the focus
  // sees the final state.
  focus_ = control;
  if (old != nullptr) old->OnFocusOut();
  control->OnFocusIn();
  return true;
}

void CDialogManager::ClearFocus() {
  CDialogControl* old = focus_;
  focus_ = nullptr;
  if (old != nullptr) old->OnFocusOut();
}

void CDialogManager::OnControlLost(CDialogControl* control) {
  // Capture is handled before the focus test returns, so a control that held just the mouse is
  // still told it lost it.
  if (capture_ == control) {
    capture_ = nullptr;
    control->OnCaptureLost();
  }
  if (focus_ != control) return;
  CDialogControl* previous = control->GetDialog()->FindFocusable(control, false);
  if (previous != nullptr) {
    RequestFocus(previous);
  } else {
    ClearFocus();
  }
}

void CDialogManager::ReleaseCapture(CDialogControl* control) {
  // A control that does not hold the mouse cannot take it from the one that does. OnCaptureLost is
  // not called, as this is a voluntary release.
  if (capture_ == control) capture_ = nullptr;
}

CDialogEditBox* CDialogManager::FocusedEditBox() const {
  // The kind test is what makes the cast below valid.
  if (focus_ == nullptr || focus_->GetKind() != eDialogControlKind::EditBox) return nullptr;
  if (!focus_->IsEnabled() || !focus_->IsVisible()) return nullptr;
  return static_cast<CDialogEditBox*>(focus_);
}

void CDialogManager::TrackModifiers(const stWindowMessage& m) {
  switch (m.msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP: {
      const bool down = m.msg == WM_KEYDOWN || m.msg == WM_SYSKEYDOWN;
      if (m.wparam == VK_SHIFT) shift_ = down;
      if (m.wparam == VK_CONTROL) control_ = down;
      break;
    }
    case WM_ACTIVATEAPP:
      if (m.wparam == 0) {
        // Keys released while another program had the keyboard are never reported.
        shift_ = control_ = false;
        if (capture_ != nullptr) {
          CDialogControl* held = capture_;
          capture_ = nullptr;
          held->OnCaptureLost();
        }
      }
      break;
    default:
      if (IsMouseMessage(m.msg)) {
        // Mouse messages carry the state of both keys, which corrects the flags after a key
        // message that went elsewhere.
        shift_ = (m.wparam & MK_SHIFT) != 0;
        control_ = (m.wparam & MK_CONTROL) != 0;
      }
      break;
  }
}

void CDialogManager::DeliverText(std::u16string_view text) {
  if (CDialogEditBox* box = FocusedEditBox()) box->InsertTyped(text);
}

bool CDialogManager::HandleCharacter(uintptr_t code) {
  if (code > 0xFF) return false;  // character messages carry Shift-JIS bytes
  const auto byte = static_cast<unsigned char>(code);
  CDialogEditBox* box = FocusedEditBox();

  // A waiting lead byte claims the next byte before any other test: 0x82 followed by 0xA0 is
  // delivered as one character, U+3042.
  if (leadByte_ != 0) {
    const char pair[2] = {static_cast<char>(leadByte_), static_cast<char>(byte)};
    leadByte_ = 0;
    DeliverText(TextEncoding::SjisToUtf16(std::string_view(pair, 2)));
    return box != nullptr;
  }
  if (byte < 0x20 || byte == 0x7F) {
    // Without a box the key is left for the dialogs. During a composition it is taken without
    // effect, so Backspace or Enter does not also edit the text.
    if (box == nullptr || box->IsComposing()) return box != nullptr;
    if (byte == 8) {
      box->Backspace();
    } else if (byte == 13) {
      box->Enter();
    } else {
      return false;  // Tab and Escape belong to the dialog and the game
    }
    return true;
  }
  // A commit of two double-byte characters brings four messages. The first matching byte inserts
  // the whole text, the next ones just advance the count, and the fourth removes the entry.
  // OnTextEvent queues no entry without bytes, so the index is always in range.
  if (!commits_.empty()) {
    stPendingCommit& head = commits_.front();
    if (static_cast<unsigned char>(head.sjis[head.matched]) == byte) {
      if (head.matched == 0) DeliverText(head.text);
      if (++head.matched == head.sjis.size()) commits_.pop_front();
      return box != nullptr;
    }
    // Bytes that do not continue the committed text: it never arrives this way; read bytes plainly.
    commits_.clear();
  }
  if (VeskString::IsLeadByte(byte)) {
    leadByte_ = byte;
    return box != nullptr;
  }
  DeliverText(TextEncoding::SjisToUtf16(std::string_view(reinterpret_cast<const char*>(&byte), 1)));
  return box != nullptr;
}

bool CDialogManager::HandleImeKey(const stWindowMessage& m) {
  if (m.msg != WM_KEYDOWN && m.msg != WM_KEYUP) return false;
  const CDialogEditBox* box = FocusedEditBox();
  // Taking the key here keeps it from the dialogs, where it could move the caret or the focus in
  // the middle of a composition.
  return box != nullptr && box->IsComposing() && IsCompositionKey(static_cast<uint32_t>(m.wparam));
}

bool CDialogManager::HandleCapturedMouse(const stWindowMessage& m) {
  if (capture_ == nullptr || !IsMouseMessage(m.msg)) return false;
  CDialog* dialog = capture_->GetDialog();
  // With the dialog at x 100, a pointer at 130 becomes 30 and one at 90 becomes -10; a captured
  // control must expect points outside its dialog.
  const int x = SignedLowWord(static_cast<uintptr_t>(m.lparam)) - dialog->GetX();
  const int y = SignedHighWord(static_cast<uintptr_t>(m.lparam)) - dialog->GetY();
  // When the captured control takes the message the dialog's own MsgProc is not reached, so hover
  // is updated here.
  if (m.msg == WM_MOUSEMOVE) dialog->UpdateMouseOver(x, y);
  return capture_->HandleMouse(m.msg, x, y);
}

stWindowMessage CDialogManager::ToDialogUnits(const stWindowMessage& m) const {
  if (!IsMouseMessage(m.msg) || !pointScale_) return m;
  float sx = 1.0f;
  float sy = 1.0f;
  pointScale_(&sx, &sy);
  // Written as negated comparisons so that a NaN scale is refused along with zero and negative
  // ones.
  if (!(sx > 0.0f) || !(sy > 0.0f) || (sx == 1.0f && sy == 1.0f)) return m;
  const float x = static_cast<float>(SignedLowWord(static_cast<uintptr_t>(m.lparam))) / sx;
  const float y = static_cast<float>(SignedHighWord(static_cast<uintptr_t>(m.lparam))) / sy;
  stWindowMessage scaled = m;
  // Rounding down keeps points left of or above the window outside it: at scale 1.5, pixel 100
  // gives 66 and pixel -1 gives -1, where truncation would give 0.
  scaled.lparam = MakeLParam(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)));
  return scaled;
}

bool CDialogManager::MsgProc(const stWindowMessage& message) {
  if (!initialized_) return false;
  const stWindowMessage m = ToDialogUnits(message);
  // Must precede the routing, so that controls asking for Shift or Ctrl see the state belonging to
  // this message.
  TrackModifiers(m);
  bool handled = false;
  if (m.msg == WM_CHAR) {
    handled = HandleCharacter(m.wparam);
  } else {
    handled = HandleImeKey(m) || HandleCapturedMouse(m);
  }
  for (int number = 1; !handled && number <= VeskDialog::kMaxDialogs; ++number) {
    if (CDialog* d = GetDialog(number)) handled = d->MsgProc(m);
  }
  // Callbacks run once the routing has finished, so a dialog they release is no longer handling
  // the message.
  FlushEvents();
  return handled;
}

void CDialogManager::OnTextEvent(const stTextEvent& e) {
  if (!initialized_) return;
  CDialogEditBox* box = FocusedEditBox();
  if (e.kind == stTextEvent::eKind::Editing) {
    if (box == nullptr) return;
    if (e.utf8.empty()) {
      box->ClearComposition();
    } else {
      box->SetComposition(TextEncoding::Utf8ToUtf16(e.utf8), e.cursor, e.selection);
    }
    return;
  }
  // The composition disappears now, but its text waits in the queue until its first character
  // message arrives.
  if (box != nullptr) box->ClearComposition();
  if (e.utf8.empty()) return;
  stPendingCommit commit;
  commit.text = TextEncoding::Utf8ToUtf16(e.utf8);
  commit.sjis = TextEncoding::Utf16ToSjis(commit.text);
  if (commit.sjis.empty()) return;
  // A full queue gives up its oldest entry, which bounds it when the character messages do not
  // come.
  if (commits_.size() >= kMaxPendingCommits) commits_.pop_front();
  commits_.push_back(std::move(commit));
}

void CDialogManager::QueueEvent(const CDialog& dialog, uint32_t event, int32_t id) {
  // Number and serial are stored instead of a pointer, since the dialog may be gone by delivery.
  events_.push_back({dialog.GetNumber(), dialog.GetSerial(), event, id});
}

void CDialogManager::FlushEvents() {
  if (flushing_) return;  // a callback that feeds input: its events join this loop
  flushing_ = true;
  while (!events_.empty()) {
    // Copied and removed before the call, because the callback may queue more events or call
    // Finalize, which clears the queue.
    const stPendingEvent e = events_.front();
    events_.pop_front();
    if (!IsAlive(e.number, e.serial)) continue;
    // A copy: the callback may release the dialog that holds it.
    const VeskDialogCallback callback = GetDialog(e.number)->GetCallback();
    if (callback) callback(e.event, e.id);
  }
  flushing_ = false;
}

void CDialogManager::Render(int number) {
  CDialog* dialog = GetDialog(number);
  if (dialog == nullptr) return;
  const uint32_t rate = frameRate_ ? frameRate_() : 0;
  // At 60 frames per second this is about 0.0167 seconds.
  const float elapsed = rate != 0 ? 1.0f / static_cast<float>(rate) : 0.0f;
  struct CNullRenderer : IDialogRenderer {
    void FillRect(const stDialogRectF&, uint32_t) override {}
    void DrawTextRun(const stDialogTextRun&) override {}
  } none;
  IDialogRenderer& target = renderer_ != nullptr ? *renderer_ : none;
  target.BeginDraw();
  dialog->Render(target, elapsed);  // may release the dialog: not touched afterwards
  target.EndDraw();
}

void CDialogManager::OnLostDevice() {
  if (renderer_ != nullptr) renderer_->OnLostDevice();
}

void CDialogManager::OnResetDevice() {
  if (renderer_ != nullptr) renderer_->OnResetDevice();
}
