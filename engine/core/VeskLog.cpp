#include "engine/core/VeskLog.h"

#include <cerrno>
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
  size_t maxBytes = 0;  // 0: no bound
  int keep = 0;
  size_t written = 0;  // bytes in the open file
  std::FILE* errorStream = nullptr;
  std::string errorPrefix;
  bool writeFailed = false;  // said once until a write goes through again
  bool lineOpen = false;     // text written since the last line end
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

constexpr std::string_view kFooter = "</BODY>\n</HTML>\n";

// The path on disk of the file (n 0) or of its n-th rotated copy.
std::string PathOf(const stLog& log, int n) {
  if (log.fileName.empty()) return std::string();
  // The name is 8-bit text in the original's form: '\' separators, Shift-JIS bytes.
  std::string path = TextEncoding::SjisToUtf8(VeskString::ReplaceChar(log.fileName, '/', '\\'));
  if (!log.folder.empty() && path.front() != '/') {
    path = log.folder + (log.folder.back() == '/' ? "" : "/") + path;
  }
  if (n <= 0) return path;
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  const std::string number = "." + std::to_string(n);
  return hasExtension ? path.substr(0, dot) + number + path.substr(dot) : path + number;
}

// The oldest kept copy goes; every other moves up one; the file becomes copy 1.
void ShiftRotatedFiles(const stLog& log) {
  if (log.keep <= 0) return;
  std::remove(PathOf(log, log.keep).c_str());
  for (int n = log.keep - 1; n >= 0; --n) std::rename(PathOf(log, n).c_str(), PathOf(log, n + 1).c_str());
}

void PutCounted(stLog& log, std::string_view text) {
  Put(log.file, text);
  log.written += text.size();
}

// The log cannot tell of its own failed writes (a full disk): they go to the error stream, or standard
// error without one, once with the reason and the path, until a write goes through again.
void Flush(stLog& log) {
  const bool ok = std::fflush(log.file) == 0 && std::ferror(log.file) == 0;
  const int error = errno;
  if (ok) {
    log.writeFailed = false;
    return;
  }
  std::clearerr(log.file);
  if (log.writeFailed) return;
  log.writeFailed = true;
  const std::string line = (log.errorPrefix.empty() ? std::string("log") : log.errorPrefix) + ": the log " +
                           PathOf(log, 0) + " cannot be written: " + std::strerror(error != 0 ? error : EIO) +
                           "\n";
  std::FILE* stream = log.errorStream != nullptr ? log.errorStream : stderr;
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fflush(stream);
}

bool OpenFile(stLog& log) {
  log.file = std::fopen(PathOf(log, 0).c_str(), "w");
  if (log.file == nullptr) return false;
  WriteHeader(log.file, log.title);
  log.lineOpen = false;
  log.written = static_cast<size_t>(std::ftell(log.file));
  Flush(log);
  return true;
}

void CloseFile(stLog& log) {
  if (log.file == nullptr) return;
  Put(log.file, kFooter);
  std::fflush(log.file);
  std::fclose(log.file);
  log.file = nullptr;
}

// Room for `bytes` more and the footer, within the bound: else the file is closed whole and a new one begun.
void MakeRoom(stLog& log, size_t bytes) {
  if (log.maxBytes == 0 || log.file == nullptr) return;
  if (log.written + bytes + kFooter.size() <= log.maxBytes) return;
  CloseFile(log);
  ShiftRotatedFiles(log);
  OpenFile(log);
}

// The engine's drawing objects note their destruction in the error colour ("CSprite2D Destruct"): news for
// the log, not for a person at the terminal.
bool IsDestructorNote(const std::string& text) {
  constexpr std::string_view kSuffix = " Destruct";
  return text.size() > kSuffix.size() && text.find(' ') == text.size() - kSuffix.size() &&
         text.compare(text.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0;
}

void EchoError(const stLog& log, const std::string& text) {
  if (log.errorStream == nullptr || IsDestructorNote(text)) return;
  const std::string line = log.errorPrefix + ": " + TextEncoding::SjisToUtf8(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), log.errorStream);
  std::fflush(log.errorStream);
}

void WriteFragment(const stFragment& fragment, const char* format, va_list args) {
  CScopedLock lock(GetLock());
  stLog& log = L();
  if (log.file == nullptr && !(&fragment == &kError && log.errorStream != nullptr)) return;
  std::string text = Vesk::FormatV(format, args);
  if (&fragment == &kError) EchoError(log, text);
  if (log.file == nullptr) return;
  // One record never takes more than half the bound, so a rotation always leaves room for it.
  if (log.maxBytes != 0 && text.size() > log.maxBytes / 2) text.resize(log.maxBytes / 2);
  MakeRoom(log, std::strlen(fragment.before) + text.size() + std::strlen(fragment.after));
  if (log.file == nullptr) return;
  PutCounted(log, fragment.before);
  PutCounted(log, text);
  PutCounted(log, fragment.after);
  const size_t afterLength = std::strlen(fragment.after);
  log.lineOpen = afterLength == 0 || fragment.after[afterLength - 1] != '\n';
  Flush(log);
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

void SetRotation(size_t maxBytes, int keep) {
  CScopedLock lock(GetLock());
  L().maxBytes = maxBytes;
  L().keep = keep < 1 ? 1 : keep > 9 ? 9 : keep;
}

void SetErrorStream(std::FILE* stream, const std::string& prefix) {
  CScopedLock lock(GetLock());
  L().errorStream = stream;
  L().errorPrefix = prefix;
}

bool EchoesErrors() {
  CScopedLock lock(GetLock());
  return L().errorStream != nullptr;
}

std::string GetFilePath() {
  CScopedLock lock(GetLock());
  return PathOf(L(), 0);
}

std::string GetRotatedPath(int n) {
  CScopedLock lock(GetLock());
  return PathOf(L(), n < 1 ? 1 : n);
}

bool Open() {
  CScopedLock lock(GetLock());
  stLog& log = L();
  if (log.fileName.empty()) return false;
  if (log.file != nullptr) return true;
  // With a bound the last run's file is kept for the reader; without one it is replaced as before.
  if (log.maxBytes != 0) ShiftRotatedFiles(log);
  if (!OpenFile(log)) return false;
  if (log.consoleEcho) VeskConsole::Open();
  return true;
}

void Close() {
  CScopedLock lock(GetLock());
  stLog& log = L();
  CloseFile(log);
  log.errorStream = nullptr;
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
  MakeRoom(log, 5);
  if (log.file == nullptr) return;
  PutCounted(log, "<BR>\n");
  log.lineOpen = false;
  Flush(log);
  if (log.consoleEcho) VeskConsole::WriteText("\n");
}

void StartLine() {
  bool open = false;
  {
    CScopedLock lock(GetLock());
    open = L().lineOpen;
  }
  if (open) WriteLineEnd();
}

void Reset() {
  CScopedLock lock(GetLock());
  Close();
  Instance() = std::make_unique<stLog>();
}

}  // namespace VeskLog
