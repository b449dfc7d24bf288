#pragma once
// The dialog layer: on-screen dialogs with text entry (room names, comments, passwords, player names,
// port numbers), up to five at a time, addressed by dialog numbers 1 to 5; controls are addressed by id.
// Number 0, a free number and an unknown id are accepted everywhere and do nothing (results: null text,
// -1 focus, false). Main thread only.
//
// The engine feeds it: every window message after the engine's own handling (MsgProc; a taken message
// stops there), every text event of the video backend (OnTextEvent, right after the events are pumped),
// device loss and reset. Drawing goes through an IDialogRenderer the engine sets.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/dialog/IDialogRenderer.h"
#include "engine/dialog/VeskDialogTypes.h"
#include "platform/video/IVideoBackend.h"
#include "platform/video/WindowMessage.h"

class CDialogManager;
class CDialogFontStore;

namespace VeskDialog {

// Engine side.
// Clears the table and registers for the device's loss and reset. False (logged) when the font library
// cannot be started; the engine start fails then.
bool Initialize();
// Releases every dialog, font and the renderer's device resources.
void Finalize();
void OnLostDevice();
void OnResetDevice();
// A window message; true when a dialog took it (the window procedure returns 0 for it then).
bool MsgProc(const stWindowMessage& m);
intptr_t MsgProc(uint32_t msg, uintptr_t wparam, intptr_t lparam, bool* handled);
// A text event of the platform's text input (composition, committed text). Committed text is put in
// when its character messages (WM_CHAR, Shift-JIS bytes) arrive through MsgProc.
void OnTextEvent(const stTextEvent& e);

// The game's font bytes in memory (TrueType, OpenType or a collection), registered with the process's
// font registry (fontplatform::CFontFaceRegistry, shared with the engine's GDI-style fonts) and found
// again by family name; they stay registered until the process ends. Returns the number of faces added,
// 0 (logged) when the bytes hold no font.
int AddFontMemory(const std::vector<uint8_t>& bytes);
int AddFontMemory(const uint8_t* data, size_t size);
// Where drawing goes (null: nowhere). The renderer outlives its use here. Initialize picks the engine's
// render device (CGpuDialogRenderer) when none is set.
void SetRenderer(IDialogRenderer* renderer);
// The frame rate read at every Render (the dialog's time advances by its inverse; 0: no time passes).
// By default the engine's (Vesk::GetFrameRate).
void SetFrameRateSource(std::function<uint32_t()> source);

// Game side.
// A font number (1-based) or 0 (logged) when no font can be made. A description equal to an earlier one
// (face without case, height, weight) gives that font's number. An unknown face gets the registry's
// fallback: the first registered font, else a system font file.
int CreateFont(const stVeskFontDesc& desc);
// Dialog number 1 to 5 in the first free entry, or 0 (the callback is dropped) when all five are used.
int Create(int x, int y, int width, int height, VeskDialogCallback callback);
void Release(int dialog);
// Draws the dialog; its time advances by 1 / the frame rate.
void Render(int dialog);

// A static text. A width or height of -1 is the text's measured one (CalcTextRect with that font and
// format); when both are -1 the text is also not clipped (kFormatNoClip). False when the id is used.
bool AddStatic(int dialog, int32_t id, const char16_t* text, int x, int y, int font, uint32_t colour, int width,
               int height, uint32_t format);
// A push button; with a draw callback the game draws its face. Width and height -1 together add
// kFormatNoClip; sizes are taken as given.
bool AddButton(int dialog, int32_t id, const char16_t* text, int x, int y, int width, int height,
               VeskButtonDrawCallback draw, int font, uint32_t colour, uint32_t format, uint32_t hotkey,
               bool isDefault);
// A single-line edit box with input-method support, filled with the text.
bool AddEditBox(int dialog, int32_t id, const char16_t* text, int x, int y, int width, int height, int font,
                uint32_t textColour, bool isDefault);

// The control's text, valid until the control changes; null for none.
const char16_t* GetText(int dialog, int32_t id);
void SetText(int dialog, int32_t id, const char16_t* text);
// A control that is disabled (or hidden) while it holds the focus passes it to the previous control of
// its dialog that can hold it.
void SetEnable(int dialog, int32_t id, bool enabled);
void SetVisible(int dialog, int32_t id, bool visible);
void SetFocus(int dialog, int32_t id);
bool CycleFocus(int dialog, bool forward);
// The id of the control that holds the focus (in whichever dialog), or -1.
int32_t GetFocusControl(int dialog);
void SetMouseInputEnable(int dialog, bool on);
// The dialog's own keyboard navigation (Tab, arrows); the focused control takes its keys either way.
void SetKeyboardInputEnable(int dialog, bool on);
// Edit boxes only: with the input method off, only printable ASCII is typed.
void SetImeEnable(int dialog, int32_t id, bool on);
// Edit boxes only: at most that many characters; a longer text is cut at once; 0 or less: no limit.
void SetMaxTextLength(int dialog, int32_t id, int length);
// Edit boxes only: every character is drawn as a mask character; GetText still gives the text.
void SetPasswordMode(int dialog, int32_t id, bool on);

// The extent of a text in a font: width = right - left + 1 and height = bottom - top + 1 of its measured
// rectangle. `count` characters, -1 for the whole text. False for a font number without a font.
bool CalcTextRect(int font, const char16_t* text, stVeskTextSize* size, int count, uint32_t format);

// The instances behind the facade, for tests and the engine's wiring.
CDialogManager& GetManager();
CDialogFontStore& GetFontStore();
// Back to the state at program start: no dialogs or fonts, the default renderer and frame rate. Font
// registrations stay (they belong to the registry).
void Reset();

}  // namespace VeskDialog
