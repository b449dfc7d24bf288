#pragma once
// The engine's message box: formats 8-bit (Shift-JIS) text and hands it to a sink. The system sink shows
// a modal box when a display exists, else writes "caption: text" into the log (standard error carries the
// callers' English lines); tests install a recording sink, so nothing ever blocks on a box in a test.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/VeskLog.h"
#include "platform/video/IVideoBackend.h"

// Icon and button bits of the box type.
constexpr uint32_t MB_OK = 0x00000000;
constexpr uint32_t MB_OKCANCEL = 0x00000001;
constexpr uint32_t MB_YESNO = 0x00000004;
constexpr uint32_t MB_ICONERROR = 0x00000010;
constexpr uint32_t MB_ICONWARNING = 0x00000030;
constexpr uint32_t MB_ICONINFORMATION = 0x00000040;

class IMessageBoxSink {
 public:
  virtual ~IMessageBoxSink() = default;
  // Shows one box and returns when it is closed. caption and text are 8-bit Shift-JIS.
  virtual void Show(uint32_t type, const std::string& caption, const std::string& text) = 0;
};

// A modal box through the video backend when it has a display and no stop was asked for (a stop signal), else
// a line in the log (when one is open).
class CSystemMessageBoxSink : public IMessageBoxSink {
 public:
  // video null: the engine's current video backend at the time of each box.
  explicit CSystemMessageBoxSink(IVideoBackend* video = nullptr) : video_(video) {}
  void Show(uint32_t type, const std::string& caption, const std::string& text) override;

 private:
  IVideoBackend* video_;
};

// The most columns a line of a shown box takes: the system's box is as wide as its longest line, and a long
// path made it wider than a 1280-pixel screen.
constexpr size_t kBoxColumns = 80;
// `utf8` with every line longer than `columns` broken at its last space within them (a word longer than a line,
// such as a path, at the column itself, never inside a character). Every character from U+0800 on (the CJK
// ones among them) is counted two columns wide.
std::string WrapBoxText(const std::string& utf8, size_t columns = kBoxColumns);

// Keeps every box for a test to look at.
class CRecordingMessageBoxSink : public IMessageBoxSink {
 public:
  struct stBox {
    uint32_t type;
    std::string caption;
    std::string text;
  };
  void Show(uint32_t type, const std::string& caption, const std::string& text) override {
    boxes_.push_back({type, caption, text});
  }
  const std::vector<stBox>& Boxes() const { return boxes_; }
  std::vector<std::string> Texts() const;
  void Clear() { boxes_.clear(); }

 private:
  std::vector<stBox> boxes_;
};

namespace Vesk {

// null restores the system sink.
void SetMessageBoxSink(std::shared_ptr<IMessageBoxSink> sink);
IMessageBoxSink& GetMessageBoxSink();

// Formats the text (at most 1,023 bytes are kept) and shows it with the caption; the device, when one
// exists, is in dialog-box mode meanwhile. Returns 0, the result of closing the input-method window.
int MessageBox(uint32_t type, const char* caption, const char* format, ...) VESK_PRINTF(3, 4);

}  // namespace Vesk
