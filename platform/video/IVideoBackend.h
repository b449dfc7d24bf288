#pragma once
// The seam between the engine's window and the platform: one top-level window, its events as window
// messages, its title, icon, style and cursor, presenting a 32-bit ARGB picture into it, keeping the
// display awake, and the system's message box. Backends: sdl/ (a real window) and headless/ (none).
// Everything here is called on the main thread.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/video/WindowMessage.h"

struct stWindowDesc {
  std::string titleUtf8;
  int clientWidth = 640;
  int clientHeight = 480;
  bool windowed = true;
  bool cursorVisible = true;
  // Optional window icon, 32-bit ARGB rows without padding; empty: no icon.
  std::vector<uint32_t> iconArgb;
  int iconWidth = 0;
  int iconHeight = 0;
};

// Text from the platform's text input, kept beside the messages for an input-method-aware edit box:
// committed text (also delivered as WM_CHAR messages in Shift-JIS bytes) and the composition in progress.
struct stTextEvent {
  enum class eKind { Input, Editing };
  eKind kind = eKind::Input;
  std::string utf8;
  int cursor = 0;     // Editing: cursor position within the composition, in characters
  int selection = 0;  // Editing: length of the selected part, in characters
};

class IVideoBackend {
 public:
  virtual ~IVideoBackend() = default;

  // Starts the platform's video layer. False when there is no usable display; the window cannot be
  // created then, but the rest of the backend stays callable.
  virtual bool Open() = 0;
  // True when a real screen exists on which a message box can be shown.
  virtual bool HasDisplay() const = 0;
  // Why the last Open found no display, in English: the platform's reason and what its libraries said on the
  // way; empty when it found one (or was never asked).
  virtual std::string DisplayProblem() const { return ""; }

  // Creates and shows the window (centred when windowed, covering the screen otherwise) and queues
  // WM_ACTIVATEAPP(1) as a newly shown window of the foreground program receives. False on failure.
  virtual bool CreateWindow(const stWindowDesc& desc) = 0;
  virtual void DestroyWindow() = 0;
  virtual bool HasWindow() const = 0;

  virtual void SetTitle(const std::string& utf8) = 0;
  // Windowed (decorated, centred, client size) or full screen.
  virtual void SetStyle(bool windowed, int clientWidth, int clientHeight) = 0;
  virtual void SetCursorVisible(bool visible) = 0;
  // Confines the mouse to the window, or releases it.
  virtual void ClipCursor(bool on) = 0;

  // Drains every pending platform event, appending the translated messages to the engine's queue
  // (mouse motion coalesced with a motion at the tail). Also keeps the platform's key state current.
  virtual void PumpEvents(std::deque<stWindowMessage>& queue) = 0;
  // Text events gathered by PumpEvents since the last call.
  virtual std::vector<stTextEvent> TakeTextEvents() = 0;
  // True when a close of the window (or a quit) waits among the events PumpEvents has not taken yet; every
  // event stays for PumpEvents, in its order. For work that keeps the main thread from the pump for long.
  // It may fetch the system's events, at some cost: ask it at most every few milliseconds.
  virtual bool IsCloseWaiting() = 0;

  // The system and screen stay awake while the program runs (on) or may sleep again (off).
  virtual void SetSystemAwake(bool on) = 0;
  // Called every 30 s while running: nudges the display so it does not blank.
  virtual void KeepDisplayAwake() = 0;

  // Shows a picture of width x height ARGB pixels (rows pitchBytes apart) in the window, scaled to the
  // client area. Does nothing without a window.
  virtual void Present(const uint32_t* argb, int width, int height, size_t pitchBytes) = 0;

  // A modal box with an error (icon 0x10), warning (0x30) or information (0x40) icon. False when it could
  // not be shown (no display), or was closed by the program after `closeAfterMs` (not negative) before anyone
  // closed it; the caller then writes the text elsewhere.
  virtual bool ShowMessageBox(uint32_t icon, const std::string& captionUtf8, const std::string& textUtf8,
                              int64_t closeAfterMs) = 0;

  // Called from inside the windowing library, on whatever call found it, when the display went away under an
  // open backend (its server ended, its connection broke); `reason` is English. Nothing of the window works
  // after that and the call cannot return to its caller: the handler ends the process. One handler for the
  // process (the libraries' own is process-wide); null: the library's default, which ends it with exit code 1.
  using DisplayLostHandler = void (*)(const std::string& reason);
  virtual void SetDisplayLostHandler(DisplayLostHandler) {}
};

// Appends a message to the queue; a mouse motion replaces a mouse motion at the tail, as the system keeps
// only the latest position of an unread motion.
void AppendWindowMessage(std::deque<stWindowMessage>& queue, const stWindowMessage& m);
