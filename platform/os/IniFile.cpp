/*
 * Keeps an INI file as a list of lines, each with its original text and, beside it, the kind, name
 * and value offset that MakeLine found. Parse and Load fill the list, and lookups scan it in file
 * order on each call, so there is no index to keep in step. The typed getters all read through
 * Find and the typed setters all write through SetString. Changes stay in memory until Save hands
 * the output of ToText to AtomicFile.
 */
#include "platform/os/IniFile.h"

#include <cstddef>
#include <string>
#include <utility>

#include "platform/os/AtomicFile.h"
#include "platform/os/TextEncoding.h"

namespace {

// Does not depend on the locale and is well defined for bytes above 0x7F, which isspace is not
// when char is signed.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

// Each CR and each LF becomes a space of its own, so the length stays the same.
std::string OneLine(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return out;
}

// The value as stored: a read takes off the blanks around a value and one pair of matching quotes, so a value
// that would lose either is stored inside a pair of quotes and reads back as it was written.
std::string StoredValue(std::string_view value) {
  std::string one = OneLine(value);
  const bool quoted = one.size() >= 2 && (one.front() == '"' || one.front() == '\'') && one.back() == one.front();
  // A value that already looks quoted gets a second pair, of which Find takes off the outer one. A
  // lone quote character or an empty value is stored bare, since a read leaves both as they are.
  if (quoted || Trim(one).size() != one.size()) one = '"' + one + '"';
  return one;
}

}  // namespace

CIniFile::stLine CIniFile::MakeLine(std::string text) {
  stLine line;
  line.text = std::move(text);
  // A view into line.text, so the text must not change while body is in use.
  const std::string_view body = Trim(line.text);
  if (body.empty()) return line;
  if (body.front() == '[') {
    std::string_view name = body.substr(1);
    // The last ']' ends the name: "[a]b] x" is the section "a]b". Without a ']' the rest of the
    // line is the name.
    const size_t close = name.rfind(']');
    if (close != std::string_view::npos) name = name.substr(0, close);
    line.kind = LINE_SECTION;
    line.name = std::string(Trim(name));
    return line;
  }
  // Whatever is neither blank nor a section counts as a key, so "; a=b" is a key named "; a".
  line.kind = LINE_KEY;
  // The first '=' splits the line: "path=a=b" gives the name "path" and valueAt 5, where "a=b"
  // starts. An offset stays right when the line is copied or moved within lines_, as a view might
  // not.
  const size_t equals = line.text.find('=');
  if (equals == std::string::npos) {
    line.name = std::string(body);
    line.valueAt = line.text.size();
  } else {
    line.name = std::string(Trim(std::string_view(line.text).substr(0, equals)));
    line.valueAt = equals + 1;
  }
  return line;
}

CIniFile CIniFile::Parse(std::string_view text) {
  CIniFile ini;
  while (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // byte-order marks
  while (!text.empty()) {
    // Without a further LF, end is npos and substr takes all that remains, so an unended last line
    // is kept. A final LF does not add an empty line after it.
    const size_t end = text.find('\n');
    std::string_view raw = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    ini.lines_.push_back(MakeLine(std::string(raw)));
  }
  return ini;
}

// Asking for one byte more than kMaxFileBytes lets the check tell an oversized copy from one that
// just fits.
bool CIniFile::Load(IFileOps& ops, const std::string& path, CIniFile* out, int* error) {
  *out = CIniFile();
  // An INI file carries no check of its own, so F is trusted first; F.new is only taken when F
  // is gone, which a replace allows only after F.new was flushed.
  const AtomicFile::stNewestCopy copy = AtomicFile::ReadNewest(
      ops, path, {AtomicFile::COPY_MAIN, AtomicFile::COPY_NEW, AtomicFile::COPY_BACKUP}, kMaxFileBytes + 1,
      [](AtomicFile::eCopy, const std::vector<uint8_t>& bytes) { return bytes.size() <= kMaxFileBytes ? 1 : 0; });
  if (error != nullptr) *error = copy.error;
  if (!copy.found) return false;
  AtomicFile::RestoreMain(ops, path, copy);  // best effort; the text is read either way
  *out = Parse(std::string_view(reinterpret_cast<const char*>(copy.bytes.data()), copy.bytes.size()));
  return true;
}

// Writes the lines held here without reading the file again, so changes made to it on disk since
// Load are replaced.
int CIniFile::Save(IFileOps& ops, const std::string& path) const {
  const std::string text = ToText();
  return AtomicFile::Replace(ops, path, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

size_t CIniFile::FindSection(std::string_view section) const {
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].kind == LINE_SECTION && SameName(lines_[i].name, section)) return i;
  }
  return lines_.size();
}

size_t CIniFile::FindKey(size_t at, std::string_view key) const {
  // Starts below the header and stops at the next one, so keys under a later section of the same
  // name are not found.
  for (size_t i = at + 1; i < lines_.size() && lines_[i].kind != LINE_SECTION; ++i) {
    if (lines_[i].kind == LINE_KEY && SameName(lines_[i].name, key)) return i;
  }
  return lines_.size();
}

std::optional<std::string> CIniFile::Find(std::string_view section, std::string_view key) const {
  const size_t at = FindSection(section);
  if (at == lines_.size()) return std::nullopt;
  const size_t line = FindKey(at, key);
  if (line == lines_.size()) return std::nullopt;
  std::string_view value = Trim(std::string_view(lines_[line].text).substr(lines_[line].valueAt));
  // The size check keeps a lone quote from counting as both ends. Blanks inside the quotes
  // survive, as the trim came before.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return std::string(value);
}

std::string CIniFile::GetString(std::string_view section, std::string_view key, std::string_view def) const {
  std::optional<std::string> value = Find(section, key);
  return value ? std::move(*value) : std::string(def);
}

int32_t CIniFile::GetInt(std::string_view section, std::string_view key, int32_t def) const {
  const std::optional<std::string> value = Find(section, key);
  if (!value || value->empty()) return def;
  size_t i = 0;
  bool negative = false;
  if ((*value)[0] == '+' || (*value)[0] == '-') {
    negative = (*value)[0] == '-';
    i = 1;
  }
  // Unsigned arithmetic lets long numbers wrap where signed overflow would be undefined:
  // "4294967295" comes back as -1.
  uint32_t n = 0;
  for (; i < value->size() && (*value)[i] >= '0' && (*value)[i] <= '9'; ++i) {
    n = n * 10u + static_cast<uint32_t>((*value)[i] - '0');
  }
  if (negative) n = 0u - n;
  return static_cast<int32_t>(n);
}

void CIniFile::SetString(std::string_view section, std::string_view key, std::string_view value) {
  const std::string keyName = OneLine(Trim(key));
  const std::string line = keyName + "=" + StoredValue(value);
  size_t at = FindSection(section);
  if (at == lines_.size()) {
    lines_.push_back(MakeLine("[" + OneLine(Trim(section)) + "]"));
    lines_.push_back(MakeLine(line));
    return;
  }
  const size_t found = FindKey(at, keyName);
  if (found != lines_.size()) {
    // Keep the key as it was spelled in the file.
    lines_[found] = MakeLine(lines_[found].name + "=" + StoredValue(value));
    return;
  }
  // The new line goes after the last key, not right before the next header, so blank lines that
  // part two sections stay below it. In a section without keys it lands directly under the header.
  size_t insert = at + 1;
  for (size_t i = at + 1; i < lines_.size() && lines_[i].kind != LINE_SECTION; ++i) {
    if (lines_[i].kind == LINE_KEY) insert = i + 1;
  }
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insert), MakeLine(line));
}

void CIniFile::SetInt(std::string_view section, std::string_view key, long long value) {
  SetString(section, key, std::to_string(value));
}

std::u16string CIniFile::GetWideString(std::string_view section, std::string_view key,
                                       std::u16string_view def) const {
  const std::optional<std::string> value = Find(section, key);
  if (!value) return std::u16string(def);
  // The encoding is judged for each value, so one file may mix both. Splitting the raw bytes
  // earlier does no harm to Shift-JIS: its second bytes start at 0x40, above the blanks, the
  // quotes and '='.
  return TextEncoding::IsValidUtf8(*value) ? TextEncoding::Utf8ToUtf16(*value) : TextEncoding::SjisToUtf16(*value);
}

void CIniFile::SetWideString(std::string_view section, std::string_view key, std::u16string_view value) {
  SetString(section, key, TextEncoding::Utf16ToUtf8(value));
}

// The default is returned without conversion, so callers pass it in Shift-JIS already.
std::string CIniFile::GetSjisString(std::string_view section, std::string_view key, std::string_view def) const {
  const std::optional<std::string> value = Find(section, key);
  if (!value) return std::string(def);
  return TextEncoding::IsValidUtf8(*value) ? TextEncoding::Utf8ToSjis(*value) : *value;
}

// Stores UTF-8, so setting an old Shift-JIS value changes the encoding of that line's value alone.
void CIniFile::SetSjisString(std::string_view section, std::string_view key, std::string_view value) {
  SetString(section, key, TextEncoding::SjisToUtf8(value));
}

// Byte-order marks dropped by Parse are not written back, and a last line that had no line end
// gains one.
std::string CIniFile::ToText() const {
  std::string text;
  for (const stLine& line : lines_) {
    text += line.text;
    text += "\r\n";
  }
  return text;
}
