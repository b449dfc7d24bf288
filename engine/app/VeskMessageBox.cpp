#include "engine/app/VeskMessageBox.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <utility>

#include "engine/app/VeskWindow.h"
#include "engine/core/VeskFrame.h"
#include "engine/core/VeskLaunchOptions.h"
#include "engine/core/VeskPlatform.h"
#include "engine/core/VeskRunStatus.h"
#include "engine/graphics/Vesk3D.h"
#include "platform/os/TextEncoding.h"

std::string WrapBoxText(const std::string& utf8, size_t columns) {
  std::string out;
  size_t width = 0;                      // columns of out's last line
  size_t lastSpace = std::string::npos;  // in out, on the last line
  size_t widthAtSpace = 0;
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char lead = static_cast<unsigned char>(utf8[i]);
    size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (i + length > utf8.size()) length = utf8.size() - i;
    const size_t cells = lead >= 0xE0 ? 2 : 1;
    if (lead == '\n') {
      out += '\n';
      width = 0;
      lastSpace = std::string::npos;
      ++i;
      continue;
    }
    if (width + cells > columns && width > 0) {
      if (lead == ' ') {  // the break takes the place of the space
        out += '\n';
        width = 0;
        lastSpace = std::string::npos;
        ++i;
        continue;
      }
      if (lastSpace != std::string::npos) {
        out[lastSpace] = '\n';
        width -= widthAtSpace + 1;
      } else {
        out += '\n';
        width = 0;
      }
      lastSpace = std::string::npos;
    }
    if (lead == ' ') {
      lastSpace = out.size();
      widthAtSpace = width;
    }
    out.append(utf8, i, length);
    width += cells;
    i += length;
  }
  return out;
}

void CSystemMessageBoxSink::Show(uint32_t type, const std::string& caption, const std::string& text) {
  const std::string captionUtf8 = TextEncoding::SjisToUtf8(caption);
  const std::string textUtf8 = WrapBoxText(TextEncoding::SjisToUtf8(text));
  IVideoBackend& video = video_ != nullptr ? *video_ : Vesk::GetVideoBackend();
  // Once a stop signal has come (it may have closed the box before this one), the run ends as it would after
  // its boxes: a box opened now would hold it until a second signal killed it.
  const bool show = video.HasDisplay() && !Vesk::IsStopRequested();
  // A run given --frames ends with them: a box shown while they run (a network game that could not start) closes
  // itself when they would have run out, instead of holding the run for good. A box before the first frame ends a
  // start that failed, and waits.
  int64_t closeAfterMs = -1;
  const uint64_t limit = Vesk::GetLaunchOptions().frames;
  const uint64_t done = Vesk::GetFramesRun();
  if (limit != 0 && done != 0) {
    const uint64_t rate = std::max<uint64_t>(Vesk::GetFrameRate(), 1);
    closeAfterMs = done >= limit ? 0 : static_cast<int64_t>(std::min<uint64_t>((limit - done) * 1000 / rate, INT64_MAX));
  }
  if (show && video.ShowMessageBox(type, captionUtf8, textUtf8, closeAfterMs)) return;
  // Standard error is for English lines (the caller's): the system's text is kept in the log.
  VeskLog::Write("%s: %s", caption.c_str(), text.c_str());
  VeskLog::WriteLineEnd();
}

std::vector<std::string> CRecordingMessageBoxSink::Texts() const {
  std::vector<std::string> out;
  for (const auto& b : boxes_) out.push_back(b.text);
  return out;
}

namespace Vesk {
namespace {
std::shared_ptr<IMessageBoxSink>& Sink() {
  static std::shared_ptr<IMessageBoxSink> sink = std::make_shared<CSystemMessageBoxSink>();
  return sink;
}
}  // namespace

void SetMessageBoxSink(std::shared_ptr<IMessageBoxSink> sink) {
  Sink() = sink ? std::move(sink) : std::make_shared<CSystemMessageBoxSink>();
}

IMessageBoxSink& GetMessageBoxSink() { return *Sink(); }

int MessageBox(uint32_t type, const char* caption, const char* format, ...) {
  char text[1024];
  text[0] = '\0';
  if (format != nullptr) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
  }
  IGpuDevice* device = Vesk3D::GetDevice();
  if (device != nullptr) device->SetDialogBoxMode(true);
  Sink()->Show(type, caption != nullptr ? caption : "", text);
  if (device != nullptr) device->SetDialogBoxMode(false);
  // The input-method window the system would close here does not exist on this platform.
  return 0;
}

}  // namespace Vesk
