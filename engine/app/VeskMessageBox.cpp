#include "engine/app/VeskMessageBox.h"

#include <cstdarg>
#include <utility>

#include "engine/core/VeskPlatform.h"
#include "engine/core/VeskRunStatus.h"
#include "engine/graphics/Vesk3D.h"
#include "platform/os/TextEncoding.h"

void CSystemMessageBoxSink::Show(uint32_t type, const std::string& caption, const std::string& text) {
  const std::string captionUtf8 = TextEncoding::SjisToUtf8(caption);
  const std::string textUtf8 = TextEncoding::SjisToUtf8(text);
  IVideoBackend& video = video_ != nullptr ? *video_ : Vesk::GetVideoBackend();
  // Once a stop signal has come (it may have closed the box before this one), the run ends as it would after
  // its boxes: a box opened now would hold it until a second signal killed it.
  const bool show = video.HasDisplay() && !Vesk::IsStopRequested();
  if (show && video.ShowMessageBox(type, captionUtf8, textUtf8)) return;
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
