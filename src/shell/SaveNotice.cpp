#include "src/shell/SaveNotice.h"

#include <cstring>
#include <string>
#include <vector>

#include "engine/font/VeskFontSprite.h"
#include "engine/graphics/VeskSimple.h"
#include "src/shell/ImageSlots.h"

namespace {

constexpr int kFontSlot = 2;
constexpr float kLineHeight = 40.0f;
constexpr float kBottom = 556.0f;  // above the screen's lower edge
constexpr int kTextLeft = 40;

struct stSaveNotice {
  int framesLeft = 0;
  std::string reason;
  std::vector<std::string> files;  // names of the files not written, in the order they failed
};

stSaveNotice& Notice() {
  static stSaveNotice notice;
  return notice;
}

std::string FileName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void ShowSaveFailureNotice(const std::string& path, int error) {
  stSaveNotice& n = Notice();
  if (n.framesLeft == 0) n.files.clear();
  n.framesLeft = kSaveNoticeFrames;
  n.reason = std::strerror(error);
  const std::string name = FileName(path);
  for (const std::string& f : n.files) {
    if (f == name) return;
  }
  n.files.push_back(name);
}

void TickSaveNotice() {
  stSaveNotice& n = Notice();
  if (n.framesLeft > 0) --n.framesLeft;
}

std::vector<std::string> SaveNoticeLines() {
  const stSaveNotice& n = Notice();
  if (n.framesLeft == 0) return {};
  std::string files;
  for (const std::string& f : n.files) files += (files.empty() ? "" : ", ") + f;
  return {"The progress was NOT saved: " + n.reason + ".", "Not written: " + files + " (see the log)."};
}

void ClearSaveNotice() { Notice() = stSaveNotice(); }

void DrawSaveNotice() {
  const std::vector<std::string> lines = SaveNoticeLines();
  if (lines.empty()) return;
  const float height = kLineHeight * static_cast<float>(lines.size()) + 4.0f;
  const float top = kBottom - height;
  VeskSimple::DrawSquare(stRect2D{0.0f, top, 1024.0f, height}, 0, nullptr, 0xE0400000u, nullptr, 0, 0, 0);
  CFontSprite2D* font = GetFontSlot(kFontSlot);
  if (!font) return;
  VeskFontSprite::Begin(font, 0);
  for (size_t i = 0; i < lines.size(); ++i) {
    const int y = static_cast<int>(top + 6.0f + kLineHeight * static_cast<float>(i));
    VeskFontSprite::DrawStringP(font, lines[i].c_str(), kTextLeft, y, 32767.0f, 0xFFFFFFFFu);
  }
  VeskFontSprite::End(font);
  VeskFontSprite::Rendering(font);
}
