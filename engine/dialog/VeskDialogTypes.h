#pragma once
// The types the game meets at the dialog layer: control states and the rectangle handed to a button's
// draw callback, the two callback kinds, the event codes, the text-format flags and the font description.
#include <cstdint>
#include <functional>
#include <string>

// A control's state as a button's draw callback sees it.
enum class eVeskControlState : int32_t {
  Normal = 0,
  Disabled = 1,
  Hidden = 2,
  Focus = 3,
  MouseOver = 4,
  Pressed = 5,
};

// A control's box for the game's own drawing: width = right - left + 1, height = bottom - top + 1.
class CVeskRect {
 public:
  float left = 0.0f;
  float top = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
};

// A measured extent: width = right - left + 1, height = bottom - top + 1.
struct stVeskTextSize {
  float width = 0.0f;
  float height = 0.0f;
};

// Called when a control of the dialog fires an event: (event code, control id).
using VeskDialogCallback = std::function<void(uint32_t event, int32_t id)>;
// Called in place of a button's own drawing, every time the button is drawn.
using VeskButtonDrawCallback = std::function<void(int32_t id, eVeskControlState state, const CVeskRect& rect)>;

// The font description the dialog fonts are made from. Only the face, height and weight choose the font;
// the rest is kept as given. A positive height is the line height in pixels, a negative one the size of
// the characters themselves.
struct stVeskFontDesc {
  int32_t height = 0;
  uint32_t width = 0;
  uint32_t weight = 400;
  uint32_t mipLevels = 1;
  bool italic = false;
  uint8_t charSet = 1;
  uint8_t outputPrecision = 0;
  uint8_t quality = 0;
  uint8_t pitchAndFamily = 0;
  std::u16string faceName;  // at most kMaxFaceName characters are used
};

namespace VeskDialog {

constexpr int kMaxDialogs = 5;
constexpr size_t kMaxFaceName = 31;

// Event codes.
constexpr uint32_t kEventButtonClicked = 0x0101;  // 257
constexpr uint32_t kEventEditBoxString = 0x0601;  // 1537: Enter in an edit box
constexpr uint32_t kEventEditBoxChange = 0x0602;  // 1538: the text of an edit box changed by typing

// Text-format flags of statics and buttons (and of CalcTextRect).
constexpr uint32_t kFormatLeft = 0x0000;
constexpr uint32_t kFormatTop = 0x0000;
constexpr uint32_t kFormatCenter = 0x0001;
constexpr uint32_t kFormatRight = 0x0002;
constexpr uint32_t kFormatVCenter = 0x0004;
constexpr uint32_t kFormatBottom = 0x0008;
constexpr uint32_t kFormatSingleLine = 0x0020;
constexpr uint32_t kFormatNoClip = 0x0100;
constexpr uint32_t kFormatCalcRect = 0x0400;

}  // namespace VeskDialog
