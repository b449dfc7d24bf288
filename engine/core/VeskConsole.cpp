/*
 * Writes Shift-JIS text and colours to one stream behind an open flag, under the log's lock. Write
 * formats and cuts the text, then hands it to WriteText, which converts it to UTF-8 and flushes.
 * Several functions call another that takes the same lock again, so that lock has to be
 * re-entrant. Until Open succeeds, writes and colour changes are dropped.
 */
#include "engine/core/VeskConsole.h"

#include <unistd.h>

#include <memory>
#include <string>

#include "engine/core/VeskLog.h"
#include "engine/text/VeskString.h"
#include "platform/os/TextEncoding.h"

namespace VeskConsole {
namespace {

struct stConsole {
  std::FILE* stream = stderr;
  bool ansiColors = isatty(STDERR_FILENO) == 1;
  bool open = false;
};

std::unique_ptr<stConsole>& Instance() {
  static std::unique_ptr<stConsole> console = std::make_unique<stConsole>();
  return console;
}

stConsole& C() { return *Instance(); }

// Console attributes to an SGR sequence. ANSI numbers colours red = 1, green = 2, blue = 4.
std::string AnsiFor(uint16_t attributes) {
  if (attributes == COLOR_WHITE_ON_BLACK) return "\x1b[0m";  // the terminal's own default colours
  const auto ansi = [](unsigned nibble) { return (nibble & 4 ? 1 : 0) | (nibble & 2 ? 2 : 0) | (nibble & 1 ? 4 : 0); };
  // COLOR_WHITE_ON_BLUE is 0x17: foreground 7 gives 37, background 1 turns into ANSI 4 and gives
  // 44, so the sequence is ESC[0;37;44m. The intensity bit moves the base to 90 or 100.
  const unsigned fg = attributes & 0x0F, bg = (attributes >> 4) & 0x0F;
  const int fgCode = (fg & 8 ? 90 : 30) + ansi(fg);
  const int bgCode = (bg & 8 ? 100 : 40) + ansi(bg);
  return "\x1b[0;" + std::to_string(fgCode) + ";" + std::to_string(bgCode) + "m";
}

// The longest prefix of at most `limit` bytes that does not end inside a double-byte character.
std::string_view CutAtCharacter(std::string_view text, size_t limit) {
  size_t pos = 0;
  while (pos < text.size()) {
    // GetCharCode returns how many bytes the character at pos takes. With limit 3 and two
    // double-byte characters, the second would reach byte 4, so the cut falls at 2.
    const int len = VeskString::GetCharCode(text, pos, nullptr);
    if (pos + static_cast<size_t>(len) > limit) break;
    pos += static_cast<size_t>(len);
  }
  return text.substr(0, pos);
}

}  // namespace

bool Open() {
  CScopedLock lock(VeskLog::GetLock());
  stConsole& c = C();
  // fileno gives -1 for a stream without a descriptor, which leaves the console closed.
  if (!c.open) c.open = c.stream != nullptr && fileno(c.stream) >= 0;
  return c.open;
}

void Close() {
  CScopedLock lock(VeskLog::GetLock());
  stConsole& c = C();
  if (!c.open) return;
  if (c.ansiColors) std::fputs("\x1b[0m", c.stream);
  std::fflush(c.stream);
  c.open = false;  // the stream itself belongs to the process
}

bool IsOpen() {
  CScopedLock lock(VeskLog::GetLock());
  return C().open;
}

void Write(const char* format, ...) {
  CScopedLock lock(VeskLog::GetLock());
  if (!C().open) return;
  va_list args;
  va_start(args, format);
  const std::string text = Vesk::FormatV(format, args);
  va_end(args);
  WriteText(CutAtCharacter(text, kMaxWrite - 1));
}

void WriteText(std::string_view sjis) {
  CScopedLock lock(VeskLog::GetLock());
  stConsole& c = C();
  if (!c.open) return;
  const std::string utf8 = TextEncoding::SjisToUtf8(sjis);
  std::fwrite(utf8.data(), 1, utf8.size(), c.stream);
  std::fflush(c.stream);
}

void SetColor(uint16_t attributes) {
  CScopedLock lock(VeskLog::GetLock());
  stConsole& c = C();
  if (!c.open || !c.ansiColors) return;
  std::fputs(AnsiFor(attributes).c_str(), c.stream);
}

void Finalize() { Close(); }

void SetOutput(std::FILE* stream, bool ansiColors) {
  CScopedLock lock(VeskLog::GetLock());
  // Close runs first, so the colour reset and the flush still go to the old stream.
  Close();
  C().stream = stream;
  C().ansiColors = ansiColors;
}

void Reset() {
  CScopedLock lock(VeskLog::GetLock());
  Close();
  Instance() = std::make_unique<stConsole>();
}

}  // namespace VeskConsole
