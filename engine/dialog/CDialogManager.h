#pragma once
// The dialog layer's one manager: the table of dialogs 1 to 5, the fonts by 1-based number, the one
// control that holds the keyboard focus (in any dialog) and the one that holds the mouse, the state of
// Shift and Ctrl, and the routing of window messages and text events. Events that controls fire are
// queued while a message is handled and passed to the dialogs' callbacks afterwards, so a callback may
// release its own dialog.
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/dialog/CDialog.h"
#include "engine/dialog/CDialogEditBox.h"
#include "engine/dialog/IDialogFont.h"
#include "engine/dialog/IDialogRenderer.h"
#include "engine/dialog/VeskDialogTypes.h"
#include "platform/video/IVideoBackend.h"
#include "platform/video/WindowMessage.h"

class CDialogManager {
 public:
  using FontFactory = std::function<std::unique_ptr<IDialogFont>(const stVeskFontDesc& desc)>;
  using FrameRateSource = std::function<uint32_t()>;
  // Window pixels per dialog unit, horizontally and vertically (the scale the drawing uses).
  using PointScale = std::function<void(float* x, float* y)>;

  static constexpr size_t kMaxPendingCommits = 64;

  CDialogManager();
  ~CDialogManager();
  CDialogManager(const CDialogManager&) = delete;
  CDialogManager& operator=(const CDialogManager&) = delete;

  // Start: an empty table, no focus. Finalize releases every dialog and font. Both may run again.
  bool Initialize();
  void Finalize();
  bool IsInitialized() const { return initialized_; }

  // Where fonts come from; an empty factory makes none (every CreateFont fails).
  void SetFontFactory(FontFactory factory) { fontFactory_ = std::move(factory); }
  // A font number (1-based), the number of an equal font already made (face compared without case,
  // same height, same weight), or 0 when the factory makes none.
  int CreateFont(const stVeskFontDesc& desc);
  IDialogFont* GetFont(int number) const;
  int GetFontCount() const { return static_cast<int>(fonts_.size()); }

  // Dialog number 1 to 5 in the first free entry, or 0 when all five are used.
  int CreateDialog(int x, int y, int width, int height, VeskDialogCallback callback);
  void ReleaseDialog(int number);
  CDialog* GetDialog(int number) const;
  int GetDialogCount() const;
  bool IsAlive(int number, uint64_t serial) const;

  CDialogControl* GetFocus() const { return focus_; }
  // Gives the focus to a control that can hold it; false (focus unchanged) otherwise.
  bool RequestFocus(CDialogControl* control);
  void ClearFocus();
  // After a control was disabled or hidden: a focus it held moves to the previous control of its dialog
  // that can hold it (none when there is none), and a mouse it held is let go.
  void OnControlLost(CDialogControl* control);
  void SetCapture(CDialogControl* control) { capture_ = control; }
  void ReleaseCapture(CDialogControl* control);
  CDialogControl* GetCapture() const { return capture_; }
  bool IsShiftDown() const { return shift_; }
  bool IsControlDown() const { return control_; }

  // A window message: first the text route to the focused edit box, then each dialog in number order
  // until one takes it. True when taken.
  bool MsgProc(const stWindowMessage& m);
  // A text event of the platform's text input. Editing shows the composition in the focused edit box
  // (empty text: cancelled). Input ends the composition; its text is put in when the first of the
  // character messages carrying it arrives, which keeps it in order with the keys around it; the
  // remaining character messages of that text are then taken without effect.
  void OnTextEvent(const stTextEvent& e);

  void QueueEvent(const CDialog& dialog, uint32_t event, int32_t id);

  // Null: drawing goes nowhere (buttons' draw callbacks are still called).
  void SetRenderer(IDialogRenderer* renderer) { renderer_ = renderer; }
  IDialogRenderer* GetRenderer() const { return renderer_; }
  // The engine's frame rate; Render advances the dialog's time by its inverse (0: no time passes).
  void SetFrameRateSource(FrameRateSource source) { frameRate_ = std::move(source); }
  // Mouse positions arrive in window pixels and are divided by this scale; none: 1.
  void SetPointScale(PointScale scale) { pointScale_ = std::move(scale); }
  void Render(int number);
  void OnLostDevice();
  void OnResetDevice();

 private:
  struct stFontEntry {
    stVeskFontDesc desc;
    std::unique_ptr<IDialogFont> font;
  };
  struct stPendingEvent {
    int number = 0;
    uint64_t serial = 0;
    uint32_t event = 0;
    int32_t id = 0;
  };
  struct stPendingCommit {
    std::u16string text;
    std::string sjis;    // the bytes the character messages bring
    size_t matched = 0;  // of them, already arrived
  };

  CDialogEditBox* FocusedEditBox() const;
  void TrackModifiers(const stWindowMessage& m);
  bool HandleCharacter(uintptr_t code);
  bool HandleImeKey(const stWindowMessage& m);
  bool HandleCapturedMouse(const stWindowMessage& m);
  // The message with its mouse position in dialog units.
  stWindowMessage ToDialogUnits(const stWindowMessage& m) const;
  void DeliverText(std::u16string_view text);
  void FlushEvents();

  bool initialized_ = false;
  FontFactory fontFactory_;
  FrameRateSource frameRate_;
  PointScale pointScale_;
  IDialogRenderer* renderer_ = nullptr;
  std::vector<stFontEntry> fonts_;
  std::array<std::unique_ptr<CDialog>, VeskDialog::kMaxDialogs> dialogs_;
  uint64_t nextSerial_ = 1;
  CDialogControl* focus_ = nullptr;
  CDialogControl* capture_ = nullptr;
  bool shift_ = false;
  bool control_ = false;
  unsigned char leadByte_ = 0;  // first byte of a double-byte character still waiting for its second
  std::deque<stPendingCommit> commits_;
  std::deque<stPendingEvent> events_;
  bool flushing_ = false;
};
