#include "engine/core/VeskLog.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "engine/core/VeskConsole.h"
#include "engine/text/VeskString.h"
#include "platform/os/TextEncoding.h"

namespace VeskLog {
namespace {

constexpr char16_t kVersionText[] = u"Vesk for \"DirectX 9.0c\" - Phase 35.58 : 2007.12.01";

struct stLog {
  std::string fileName;  // Shift-JIS
  std::string folder;    // UTF-8
  std::u16string title = kVersionText;
  bool consoleEcho = false;
  std::FILE* file = nullptr;
};

std::unique_ptr<stLog>& Instance() {
  static std::unique_ptr<stLog> log = std::make_unique<stLog>();
  return log;
}

stLog& L() { return *Instance(); }

// The HTML around each writer's text and the console colours it is echoed in.
struct stFragment {
  const char* before;
  const char* after;
  bool colored;
  uint16_t color;
};

const stFragment kTitle = {
    "<TABLE width=\"100%\" bgcolor=\"#000000\"><TR><TD align=\"center\"><B><FONT color=\"WHITE\">",
    "</FONT></B></TD></TR></TABLE>\n", true, VeskConsole::COLOR_BLACK_ON_WHITE};
const stFragment kStrong = {"<B><FONT color=\"BLUE\">", "</FONT></B>", true, VeskConsole::COLOR_WHITE_ON_BLUE};
const stFragment kError = {"<B><FONT color=\"RED\">", "</FONT></B>", true, VeskConsole::COLOR_WHITE_ON_RED};
const stFragment kSuccess = {"<B><FONT color=\"GREEN\">", "</FONT></B>", true, VeskConsole::COLOR_WHITE_ON_GREEN};
const stFragment kBold = {"<B>", "</B>", false, 0};
const stFragment kPlain = {"", "", false, 0};

void Put(std::FILE* file, std::string_view text) { std::fwrite(text.data(), 1, text.size(), file); }

void WriteHeader(std::FILE* file, const std::u16string& title) {
  Put(file,
      "<HTML>\n"
      "<HEAD>\n"
      "<META http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">\n"
      "<TITLE>");
  Put(file, TextEncoding::Utf16ToSjis(title));
  Put(file,
      "</TITLE>\n"
      "<STYLE type=\"text/css\">\n"
      "<!--\n"
      "BODY { font-size: 12px; font-family: \"ＭＳ ゴシック\"; }\n"
      "-->\n"
      "</STYLE>\n"
      "</HEAD>\n"
      "<BODY bgcolor=\"#ffffff\" text=\"#000000\" link=\"#444444\" vlink=\"#444444\" alink=\"#444444\">\n");
}

void WriteFragment(const stFragment& fragment, const char* format, va_list args) {
  CScopedLock lock(GetLock());
  stLog& log = L();
  if (log.file == nullptr) return;
  const std::string text = Vesk::FormatV(format, args);
  Put(log.file, fragment.before);
  Put(log.file, text);
  Put(log.file, fragment.after);
  std::fflush(log.file);
  if (!log.consoleEcho) return;
  if (fragment.colored) VeskConsole::SetColor(fragment.color);
  VeskConsole::Write("%s", text.c_str());
  if (fragment.colored) VeskConsole::SetColor(VeskConsole::COLOR_WHITE_ON_BLACK);
}

}  // namespace

CCriticalSection& GetLock() {
  static CCriticalSection lock;
  return lock;
}

bool SetFileName(const char* name) {
  const size_t length = name ? std::strlen(name) : 0;
  if (length > kMaxFileName) return false;
  CScopedLock lock(GetLock());
  L().fileName.assign(name ? name : "", length);
  return true;
}

void SetConsoleEcho(bool on) {
  CScopedLock lock(GetLock());
  L().consoleEcho = on;
}

void SetFolder(const std::string& folder) {
  CScopedLock lock(GetLock());
  L().folder = folder;
}

void SetTitle(std::u16string_view title) {
  CScopedLock lock(GetLock());
  L().title.assign(title);
}

bool Open() {
  CScopedLock lock(GetLock());
  stLog& log = L();
  if (log.fileName.empty()) return false;
  if (log.file != nullptr) return true;
  // The name is 8-bit text in the original's form: '\' separators, Shift-JIS bytes.
  std::string path = TextEncoding::SjisToUtf8(VeskString::ReplaceChar(log.fileName, '/', '\\'));
  if (!log.folder.empty() && path.front() != '/') path = log.folder + "/" + path;
  log.file = std::fopen(path.c_str(), "w");
  if (log.file == nullptr) return false;
  WriteHeader(log.file, log.title);
  std::fflush(log.file);
  if (log.consoleEcho) VeskConsole::Open();
  return true;
}

void Close() {
  CScopedLock lock(GetLock());
  stLog& log = L();
  if (log.file != nullptr) {
    Put(log.file, "</BODY>\n</HTML>\n");
    std::fflush(log.file);
    std::fclose(log.file);
    log.file = nullptr;
  }
  if (log.consoleEcho) VeskConsole::Close();
}

bool IsOpen() {
  CScopedLock lock(GetLock());
  return L().file != nullptr;
}

#define VESK_LOG_WRITER(name, fragment)  \
  void name(const char* format, ...) {   \
    va_list args;                        \
    va_start(args, format);              \
    WriteFragment(fragment, format, args); \
    va_end(args);                        \
  }

VESK_LOG_WRITER(WriteTitle, kTitle)
VESK_LOG_WRITER(WriteStrong, kStrong)
VESK_LOG_WRITER(WriteError, kError)
VESK_LOG_WRITER(WriteSuccess, kSuccess)
VESK_LOG_WRITER(WriteBold, kBold)
VESK_LOG_WRITER(Write, kPlain)
#undef VESK_LOG_WRITER

void WriteLineEnd() {
  CScopedLock lock(GetLock());
  stLog& log = L();
  if (log.file == nullptr) return;
  Put(log.file, "<BR>\n");
  std::fflush(log.file);
  if (log.consoleEcho) VeskConsole::WriteText("\n");
}

void Reset() {
  CScopedLock lock(GetLock());
  Close();
  Instance() = std::make_unique<stLog>();
}

}  // namespace VeskLog
