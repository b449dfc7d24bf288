/*
 * Forwards plain function calls, addressed by dialog number and control id, to one shared manager
 * that is built on first use together with its font store and default renderer. Calls on a control
 * look up the dialog first and then the control, and give up quietly when either is null.
 * Initialize attaches the default renderer and the device listener; Finalize and Reset detach the
 * listener before they clear the manager. Window messages and text events go straight to the
 * manager.
 */
#include "engine/dialog/VeskDialog.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "engine/core/VeskFrame.h"
#include "engine/core/VeskLog.h"
#include "engine/dialog/CDialogEditBox.h"
#include "engine/dialog/CDialogFontStore.h"
#include "engine/dialog/CDialogManager.h"
#include "engine/dialog/CGpuDialogRenderer.h"
#include "engine/dialog/DialogText.h"
#include "engine/graphics/Vesk3D.h"
#include "platform/os/CCriticalSection.h"

namespace VeskDialog {

namespace {

// Held by the setup, device, font and dialog create and release calls. Message, drawing and
// control calls do not take it and rest on the header's main-thread rule.
CCriticalSection g_lock;

// Owns the three objects behind the facade. The manager's font factory keeps a raw pointer to the
// store, so the store has to outlive the manager.
struct stInstance {
  std::unique_ptr<CDialogFontStore> store = std::make_unique<CDialogFontStore>();
  std::unique_ptr<CGpuDialogRenderer> device = std::make_unique<CGpuDialogRenderer>();
  std::unique_ptr<CDialogManager> manager = std::make_unique<CDialogManager>();

  stInstance() { Defaults(); }
  // Runs at construction and again from Reset, so a renderer or frame rate source that a caller
  // put in is replaced here.
  void Defaults() {
    CDialogFontStore* fonts = store.get();
    manager->SetFontFactory([fonts](const stVeskFontDesc& desc) { return fonts->CreateFont(desc); });
    manager->SetFrameRateSource([] { return Vesk::GetFrameRate(); });
    // The mouse meets the dialog where the drawing put it (CGpuDialogRenderer scales by the same host).
    manager->SetPointScale([](float* x, float* y) {
      // Each factor is what the host makes of a length of 1: a scaleX that returns 1.5 for 1.0
      // gives *x = 1.5. A host without the function counts as unscaled, 1.0.
      const stVesk3DHost& host = Vesk3D::GetHost();
      *x = host.scaleX ? host.scaleX(1.0f) : 1.0f;
      *y = host.scaleY ? host.scaleY(1.0f) : 1.0f;
    });
    // Null marks that no renderer has been chosen yet; Initialize tests for it before it attaches
    // the device.
    manager->SetRenderer(nullptr);
  }
  ~stInstance() { manager.reset(); }  // dialogs and fonts go before their renderer and registrations
};

// A function-local static is built on the first call, so its construction does not depend on the
// order in which globals of different files are initialized.
stInstance& Instance() {
  static stInstance instance;
  return instance;
}

// Null text becomes an empty view. The view does not own its characters, so it must not outlast
// the caller's string.
std::u16string_view View(const char16_t* text) { return text != nullptr ? std::u16string_view(text) : u""; }

CDialogControl* Control(int dialog, int32_t id) {
  CDialog* d = GetManager().GetDialog(dialog);
  return d != nullptr ? d->FindControl(id) : nullptr;
}

// The kind is compared before the static_cast, which would be invalid on a button or static. The
// edit-only setters therefore ignore the ids of other controls.
CDialogEditBox* EditBox(int dialog, int32_t id) {
  CDialogControl* c = Control(dialog, id);
  return (c != nullptr && c->GetKind() == eDialogControlKind::EditBox) ? static_cast<CDialogEditBox*>(c) : nullptr;
}

}  // namespace

CDialogManager& GetManager() { return *Instance().manager; }
CDialogFontStore& GetFontStore() { return *Instance().store; }

// Takes the listener away first so that no device event reaches a manager being cleared, and frees
// the device's resources after the dialogs. Initialize has to run again before drawing, because
// Defaults leaves the renderer null.
void Reset() {
  CScopedLock lock(g_lock);
  stInstance& in = Instance();
  Vesk3D::RegisterDeviceListener(Vesk3D::ListenerDialog, nullptr, nullptr);
  in.manager->Finalize();
  in.device->ReleaseAll();
  in.Defaults();
}

bool Initialize() {
  CScopedLock lock(g_lock);
  // The manager is not initialized when the font store is not ready. Either failure returns before
  // the renderer and the listener are attached.
  if (!GetFontStore().IsReady() || !GetManager().Initialize()) {
    VeskLog::WriteStrong("VeskDialogクラスの初期化");
    VeskLog::Write(" : ");
    VeskLog::WriteError("リソースの初期化に失敗");
    VeskLog::WriteLineEnd();
    return false;
  }
  // Drawing goes to the engine's device unless the engine chose otherwise.
  if (GetManager().GetRenderer() == nullptr) GetManager().SetRenderer(Instance().device.get());
  Vesk3D::RegisterDeviceListener(Vesk3D::ListenerDialog, &OnLostDevice, &OnResetDevice);
  return true;
}

void Finalize() {
  CScopedLock lock(g_lock);
  Vesk3D::RegisterDeviceListener(Vesk3D::ListenerDialog, nullptr, nullptr);
  GetManager().Finalize();
}

void OnLostDevice() {
  CScopedLock lock(g_lock);
  GetManager().OnLostDevice();
}

void OnResetDevice() {
  CScopedLock lock(g_lock);
  GetManager().OnResetDevice();
}

bool MsgProc(const stWindowMessage& m) { return GetManager().MsgProc(m); }

// The return value is 0 whether or not a dialog took the message, so the caller has to read
// *handled to decide; handled may be null.
intptr_t MsgProc(uint32_t msg, uintptr_t wparam, intptr_t lparam, bool* handled) {
  const bool taken = GetManager().MsgProc({msg, wparam, lparam});
  if (handled != nullptr) *handled = taken;
  return 0;
}

void OnTextEvent(const stTextEvent& e) { GetManager().OnTextEvent(e); }

int AddFontMemory(const std::vector<uint8_t>& bytes) { return AddFontMemory(bytes.data(), bytes.size()); }

int AddFontMemory(const uint8_t* data, size_t size) {
  CScopedLock lock(g_lock);
  std::string error;
  const int faces = GetFontStore().AddMemoryFont(data, size, &error);
  if (faces == 0) {
    VeskLog::WriteError("フォントの登録に失敗");
    VeskLog::Write(" : %s", error.c_str());
    VeskLog::WriteLineEnd();
  }
  return faces;
}

// Initialize replaces only a null renderer, so one set earlier is kept. To draw nowhere, null has
// to be set after Initialize.
void SetRenderer(IDialogRenderer* renderer) { GetManager().SetRenderer(renderer); }

void SetFrameRateSource(std::function<uint32_t()> source) { GetManager().SetFrameRateSource(std::move(source)); }

int CreateFont(const stVeskFontDesc& desc) {
  CScopedLock lock(g_lock);
  const int number = GetManager().CreateFont(desc);
  if (number == 0) {
    VeskLog::WriteError("ダイアログフォントの作成に失敗");
    VeskLog::WriteLineEnd();
  }
  return number;
}

int Create(int x, int y, int width, int height, VeskDialogCallback callback) {
  CScopedLock lock(g_lock);
  return GetManager().CreateDialog(x, y, width, height, std::move(callback));
}

void Release(int dialog) {
  CScopedLock lock(g_lock);
  GetManager().ReleaseDialog(dialog);
}

void Render(int dialog) { GetManager().Render(dialog); }

bool AddStatic(int dialog, int32_t id, const char16_t* text, int x, int y, int font, uint32_t colour, int width,
               int height, uint32_t format) {
  CDialog* d = GetManager().GetDialog(dialog);
  if (d == nullptr) return false;
  if (width == -1 || height == -1) {
    stVeskTextSize size;
    // Measures with the caller's format, before kFormatNoClip is added. For a font number without
    // a font the call leaves size at 0 by 0, and that becomes the extent.
    CalcTextRect(font, text, &size, -1, format);
    // Has to come before the next two lines, which overwrite the -1 values. With width -1 and
    // height 30 only the width is measured and clipping stays on.
    if (width == -1 && height == -1) format |= kFormatNoClip;
    if (width == -1) width = static_cast<int>(size.width);
    if (height == -1) height = static_cast<int>(size.height);
  }
  auto control = std::make_unique<CDialogStatic>(d, id);
  control->SetText(View(text));
  control->SetBounds(x, y, width, height);
  control->SetTextElement(font, colour, format);
  // Ownership goes with the move, so the control is fully set up before this call.
  return d->AddControl(std::move(control));
}

bool AddButton(int dialog, int32_t id, const char16_t* text, int x, int y, int width, int height,
               VeskButtonDrawCallback draw, int font, uint32_t colour, uint32_t format, uint32_t hotkey,
               bool isDefault) {
  CDialog* d = GetManager().GetDialog(dialog);
  if (d == nullptr) return false;
  // Unlike AddStatic, nothing is measured here: a width or height of -1 reaches SetBounds
  // unchanged.
  if (width == -1 && height == -1) format |= kFormatNoClip;
  auto control = std::make_unique<CDialogButton>(d, id);
  control->SetText(View(text));
  control->SetBounds(x, y, width, height);
  control->SetTextElement(font, colour, format);
  control->SetDrawCallback(std::move(draw));
  control->SetHotkey(hotkey);
  control->SetDefault(isDefault);
  return d->AddControl(std::move(control));
}

bool AddEditBox(int dialog, int32_t id, const char16_t* text, int x, int y, int width, int height, int font,
                uint32_t textColour, bool isDefault) {
  CDialog* d = GetManager().GetDialog(dialog);
  if (d == nullptr) return false;
  auto control = std::make_unique<CDialogEditBox>(d, id);
  control->SetText(View(text));
  control->SetBounds(x, y, width, height);
  // Format 0 equals kFormatLeft with kFormatTop, so no alignment or clipping flag is set.
  control->SetTextElement(font, textColour, 0);
  control->SetDefault(isDefault);
  return d->AddControl(std::move(control));
}

const char16_t* GetText(int dialog, int32_t id) {
  CDialogControl* c = Control(dialog, id);
  // Null stands for an unknown dialog or control; a control with empty text gives a pointer to an
  // empty string instead.
  return c != nullptr ? c->GetText().c_str() : nullptr;
}

void SetText(int dialog, int32_t id, const char16_t* text) {
  if (CDialogControl* c = Control(dialog, id)) c->SetText(View(text));
}

void SetEnable(int dialog, int32_t id, bool enabled) {
  if (CDialogControl* c = Control(dialog, id)) c->SetEnabled(enabled);
}

void SetVisible(int dialog, int32_t id, bool visible) {
  if (CDialogControl* c = Control(dialog, id)) c->SetVisible(visible);
}

void SetFocus(int dialog, int32_t id) {
  // Goes through the manager because the focus is held there, one for all dialogs.
  if (CDialogControl* c = Control(dialog, id)) GetManager().RequestFocus(c);
}

bool CycleFocus(int dialog, bool forward) {
  CDialog* d = GetManager().GetDialog(dialog);
  return d != nullptr && d->CycleFocus(forward);
}

int32_t GetFocusControl(int dialog) {
  if (GetManager().GetDialog(dialog) == nullptr) return -1;
  // The dialog number is checked only for existence: with the focus on control 7 of dialog 2,
  // asking for an existing dialog 1 also gives 7.
  const CDialogControl* focus = GetManager().GetFocus();
  return focus != nullptr ? focus->GetId() : -1;
}

void SetMouseInputEnable(int dialog, bool on) {
  if (CDialog* d = GetManager().GetDialog(dialog)) d->SetMouseInput(on);
}

void SetKeyboardInputEnable(int dialog, bool on) {
  if (CDialog* d = GetManager().GetDialog(dialog)) d->SetKeyboardInput(on);
}

void SetImeEnable(int dialog, int32_t id, bool on) {
  if (CDialogEditBox* box = EditBox(dialog, id)) box->SetImeEnabled(on);
}

void SetMaxTextLength(int dialog, int32_t id, int length) {
  if (CDialogEditBox* box = EditBox(dialog, id)) box->SetMaxLength(length);
}

void SetPasswordMode(int dialog, int32_t id, bool on) {
  if (CDialogEditBox* box = EditBox(dialog, id)) box->SetPasswordMode(on);
}

bool CalcTextRect(int font, const char16_t* text, stVeskTextSize* size, int count, uint32_t format) {
  IDialogFont* f = GetManager().GetFont(font);
  if (f == nullptr) return false;
  std::u16string_view s = View(text);
  // Any negative count takes the whole text. The cut is made where CutBoundary puts it, not
  // blindly at count.
  if (count >= 0) s = s.substr(0, DialogText::CutBoundary(s, static_cast<size_t>(count)));
  int width = 0;
  int height = 0;
  // kFormatCalcRect is added here, so callers need not pass it. A measured 120 by 18 is reported
  // below as 121 by 19.
  DialogText::Measure(*f, s, format | kFormatCalcRect, &width, &height);
  // The measured rectangle runs from (0, 0) to (width, height); its extent counts both ends.
  if (size != nullptr) {
    size->width = static_cast<float>(width) + 1.0f;
    size->height = static_cast<float>(height) + 1.0f;
  }
  return true;
}

}  // namespace VeskDialog
