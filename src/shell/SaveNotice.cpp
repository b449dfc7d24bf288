/*
 * Keeps one notice of failed saves for the whole program and turns it into a band of text. A
 * failed write is logged, then merged into the notice, which TickSaveNotice counts down and
 * DrawSaveNotice lays out from SaveNoticeLines. framesLeft alone decides whether a notice is
 * shown: at 0 the old texts stay in memory but are ignored, and the next failure replaces them.
 * Damaged files take a separate path, to the log and a message box.
 */
#include "src/shell/SaveNotice.h"

#include <cstring>
#include <string>
#include <vector>

#include "engine/app/VeskMessageBox.h"
#include "engine/core/VeskLog.h"
#include "src/shell/SaveData.h"
#include "src/shell/TextBand.h"

namespace {

constexpr float kBottom = 556.0f;  // above the screen's lower edge

struct stSaveNotice {
  int framesLeft = 0;
  std::string headline;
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

void ShowSaveFailureNotice(const std::string& path, int error, const char* headline) {
  stSaveNotice& n = Notice();
  if (n.framesLeft == 0) {
    n.files.clear();
    // Another kind of file failed while the notice is up, so neither headline fits the whole list.
    n.headline = headline;
  } else if (n.headline != headline) {
    n.headline = "Files were NOT saved";
  }
  // Renewed even for a file already listed; the reason is the latest failure's, whatever the
  // earlier files failed with.
  n.framesLeft = kSaveNoticeFrames;
  n.reason = std::strerror(error);
  const std::string name = FileName(path);
  for (const std::string& f : n.files) {
    if (f == name) return;
  }
  n.files.push_back(name);
}

void ReportSaveWriteFailure(const char* where, const std::string& path, int error, const char* headline,
                            const char* consequence) {
  VeskLog::StartLine();
  VeskLog::WriteError("%s: %s was not written: %s; %s", where, path.c_str(), std::strerror(error), consequence);
  VeskLog::WriteLineEnd();
  ShowSaveFailureNotice(path, error, headline);
}

void ReportDamagedSaves() {
  for (const stDamagedSave& d : TakeDamagedSaves()) {
    const std::string text = DamagedSaveText(d);
    VeskLog::WriteError("%s", text.c_str());
    Vesk::MessageBox(MB_ICONWARNING, "Save data", "%s", text.c_str());
  }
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
  return {n.headline + ": " + n.reason + ".", "Not written: " + files + " (see the log)."};
}

void ClearSaveNotice() { Notice() = stSaveNotice(); }

void DrawSaveNotice() {
  stTextBand band;
  band.colour = 0xE0400000u;
  // Wrapped first: a long list of files takes more lines, and the band still ends at the same height.
  const std::vector<std::string> lines = BandLines(band, SaveNoticeLines());
  // The lower edge is fixed and the top moves: a band 60 high starts at 496.
  band.top = kBottom - TextBandHeight(band, lines.size());
  DrawTextBand(band, lines);
}
