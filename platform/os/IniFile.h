#pragma once
// INI files read and written with the rules of the Windows private-profile functions:
// section and key names compare case-insensitively (ASCII), the first section of a name and the
// first key in it win, values are trimmed of blanks and of one pair of enclosing quotes, lines
// end in CR LF or LF, integers are an optional sign and the leading decimal digits. Text is
// UTF-8 on disk and in this API; callers convert to wide or Shift-JIS text at their edge.
// Writing keeps every other line as it was, puts a new key at the end of its section and a new
// section at the end of the file, and ends every line with CR LF.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class IFileOps;

class CIniFile {
 public:
  // Larger files are not read (an INI file of ours is a few hundred bytes).
  static constexpr size_t kMaxFileBytes = 1 << 20;

  // Never fails: lines that are neither sections nor keys are kept and ignored.
  static CIniFile Parse(std::string_view text);

  // Reads `path` through the durable-file rules (F, else a complete F.new, else F.bak).
  // False, with `out` emptied, when there is no readable copy of at most kMaxFileBytes; then *error
  // is 0, or the errno of a copy that could not be read (the read then changed nothing on disk).
  static bool Load(IFileOps& ops, const std::string& path, CIniFile* out, int* error = nullptr);
  // Replaces `path` durably (see AtomicFile). Returns 0 or an errno value.
  int Save(IFileOps& ops, const std::string& path) const;

  // The value of the key, nullopt when the section or key is absent. A key line without "="
  // has the empty value.
  std::optional<std::string> Find(std::string_view section, std::string_view key) const;
  // The value, or `def` when the key is absent.
  std::string GetString(std::string_view section, std::string_view key, std::string_view def) const;
  // `def` when the key is absent or its value empty; else the value's optional sign and leading
  // digits, wrapping modulo 2^32 like the system reader ("12ab" is 12, "ab" is 0, "-3" is -3).
  int32_t GetInt(std::string_view section, std::string_view key, int32_t def) const;

  // Sets the key's value, adding the key or the section when absent. CR and LF in names and
  // values become spaces, so a value can never start a line of its own.
  void SetString(std::string_view section, std::string_view key, std::string_view value);
  void SetInt(std::string_view section, std::string_view key, long long value);

  // The same in wide (UTF-16) and Shift-JIS text; names stay ASCII. A value that is not UTF-8 was
  // written in the system code page of the original platform and is read as Shift-JIS.
  std::u16string GetWideString(std::string_view section, std::string_view key, std::u16string_view def) const;
  void SetWideString(std::string_view section, std::string_view key, std::u16string_view value);
  std::string GetSjisString(std::string_view section, std::string_view key, std::string_view def) const;
  void SetSjisString(std::string_view section, std::string_view key, std::string_view value);

  // The file's text: every line ended with CR LF.
  std::string ToText() const;

 private:
  enum eLineKind { LINE_OTHER, LINE_SECTION, LINE_KEY };
  struct stLine {
    eLineKind kind = LINE_OTHER;
    std::string text;  // the whole line as written, without its line end
    std::string name;  // the section or key name, trimmed
    size_t valueAt = 0;  // LINE_KEY: where the value starts in text (text.size() when no "=")
  };

  static stLine MakeLine(std::string text);
  // Index of the first section of that name, or lines_.size().
  size_t FindSection(std::string_view section) const;
  // Index of the key's line in the section starting at `at`, or lines_.size().
  size_t FindKey(size_t at, std::string_view key) const;

  std::vector<stLine> lines_;
};
