/*
 * Run takes the lock, lets the journal undo an interrupted run, has CheckUpdate fetch the packages
 * into memory, and then writes them and the new version number through one journal transaction.
 * CheckUpdate depends on the order of its calls: ParseList compares against local_, and the
 * package downloads need baseUrl_, which ReadVersionList fills in. Known failures travel as
 * Exception, which does not derive from std::exception, so handlers for the latter let it pass.
 * Run catches both, turns an Exception into log lines and perhaps one line on standard error,
 * rolls back and releases the lock.
 */
#include "updater/UpdateRun.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "platform/net/HttpGet.h"
#include "platform/os/Eintr.h"
#include "platform/os/TextEncoding.h"

namespace Updater {

namespace {

using UpdateJournal::kLockName;
// Both names are relative: the readers put the folder in front, while the journal is given the
// bare name because Begin has already been told the folder.
constexpr const char* kVersionName = "Version.dat";
constexpr const char* kUrlName = "UpdateURL.dat";
// Download returns a whole body in memory, so these two limits also bound what one answer may
// occupy: 1 MiB for the list, 1 GiB for each package.
constexpr size_t kListLimit = 1 << 20;
constexpr size_t kPackageLimit = size_t{1} << 30;
constexpr uint64_t kSpaceMargin = 1 << 20;  // the journal, folders and the file system's own blocks

std::u16string Wide(const std::string& utf8) { return TextEncoding::Utf8ToUtf16(utf8); }
// The line that names a path. FailureLines puts it second, which is where WithCause expects it.
std::string PathLine(const Exception& e) { return "パス: " + TextEncoding::Utf16ToSjis(e.message); }

// The kind's lines with the system's reason after the path (the second line), when there is one.
std::vector<std::string> WithCause(const Exception& e, std::vector<std::string> lines) {
  // Needs at least two lines in the list. The lock failure has exactly two, so its reason lands at
  // the end; the three-line kinds get it between the path and the advice.
  if (!e.cause.empty()) lines.insert(lines.begin() + 2, "理由: " + e.cause);
  return lines;
}

// An error number of 0 would read as success in the log, so it is reported as a general
// input/output error.
std::string Cause(int err) { return std::strerror(err != 0 ? err : EIO); }

// Outside text (an entry's name, an address) fit for one log line: control bytes shown as '?', at most about
// 160 bytes, never cut inside a Shift-JIS character.
std::string Printable(const std::string& text) {
  constexpr size_t kMost = 160;
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // Lead bytes of two-byte Shift-JIS characters. 0xA1 to 0xDF lie between the two ranges: they
    // are half-width katakana, one byte each, and are copied unchanged.
    bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    unsigned char next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    // Tested before a character is added, so a text of exactly 160 bytes stays whole, and a
    // two-byte character added at 159 gives 161 bytes before the mark.
    if (out.size() >= kMost) return out + "…";
    // The second byte may lie in the ASCII range (0x5C, for one), so the pair is copied as a unit.
    // A lead byte without a valid second byte becomes '?', and the byte after it is then judged on
    // its own.
    if (lead && next >= 0x40 && next <= 0xFC && next != 0x7f) {
      out += text.substr(i++, 2);
    } else {
      out += c < 0x20 || c == 0x7f || lead ? '?' : static_cast<char>(c);
    }
  }
  return out;
}

// Reads a small text file whole; false when it cannot be opened or read.
bool ReadSmallFile(const std::string& path, size_t limit, std::string* text) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  text->clear();
  char buf[4096];
  bool ok = true;
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    text->append(buf, static_cast<size_t>(n));
    // Tested after the append, so on failure the text may hold up to one buffer more than the
    // limit. A file of exactly the limit is accepted.
    if (text->size() > limit) {
      ok = false;
      break;
    }
  }
  close(fd);
  return ok;
}

// One line of a text file: the byte-order mark and the line end dropped.
std::string TakeLine(const std::string& text, size_t* pos) {
  // The last line has no '\n'; the position then becomes size + 1, one past what a final line
  // break would give. ParseUrlFile tells by this that no line is left, and must not call again,
  // since substr throws for such a position. Callers step over the byte-order mark themselves by
  // starting at 3.
  size_t end = text.find('\n', *pos);
  std::string line = text.substr(*pos, end == std::string::npos ? std::string::npos : end - *pos);
  *pos = end == std::string::npos ? text.size() + 1 : end + 1;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace

// What the message holds depends on the code: a path, an address, a package name or a finished
// sentence. A new kind needs its own case here, otherwise it falls to the default and adds no line
// of its own to the log.
std::vector<std::string> FailureLines(const Exception& e) {
  switch (e.code) {
    case Exception::kLockFile:
      return WithCause(
          e, {"ファイルの書き込みに失敗しました。",
              TextEncoding::Utf16ToSjis(e.message) + " : ファイルが書き込み可能かどうかを確認してください。"});
    case Exception::kMakeFolder:
      return WithCause(
          e, {"ディレクトリの作成失敗しました。", PathLine(e), "ディレクトリが作成可能かどうかを確認してください。"});
    case Exception::kWriteFile:
      return WithCause(
          e, {"ファイルの更新に失敗しました。", PathLine(e), "ファイルが書き込み可能かどうかを確認してください。"});
    case Exception::kCancelled:
      return {"アップデートをキャンセルしています。"};
    case Exception::kBadArchive:
      return {"ダウンロードしたデータが破損しています。", TextEncoding::Utf16ToSjis(e.message)};
    case Exception::kDownload: {
      std::vector<std::string> lines = {"データのダウンロードに失敗しました。",
                                        "インターネットに接続しているかどうかを確認してください。",
                                        "(接続が正常な場合、サーバがダウンしている可能性があります)"};
      // The address is logged together with the transfer's reason; without a reason the three
      // general lines stand alone.
      if (!e.cause.empty()) {
        lines.push_back("URL: " + Printable(TextEncoding::Utf16ToSjis(e.message)));
        lines.push_back("理由: " + Printable(e.cause));
      }
      return lines;
    }
    case Exception::kVersionFile:
      return {"現在のバージョン番号の確認に失敗しました。", PathLine(e),
              "ファイルが読み書き可能かどうかを確認してください。"};
    case Exception::kUpdateUrl:
      return {"アップデートURLの読み込みに失敗しました。", PathLine(e),
              "ファイル書み込み可能かどうかを確認してください。"};
    case Exception::kBadData: {
      // The list's failures name the list; its line at fault follows in the reason lines.
      std::vector<std::string> lines = {"ダウンロードしたデータが破損しています。"};
      // The message is empty when CheckUpdate replaced a std::exception by this kind; then no list
      // is named.
      if (!e.message.empty()) lines.push_back("バージョンリスト: " + Printable(TextEncoding::Utf16ToSjis(e.message)));
      return lines;
    }
    case Exception::kBadJournal:
      return {"中断されたアップデートの記録が壊れているため、元に戻す処理は行いませんでした。",
              TextEncoding::Utf16ToSjis(e.message),
              "フォルダの中身はそのままです。もう一度アップデートを実行してください。"};
    case Exception::kWriteVersion:
      return WithCause(e, {"バージョン番号の書き込みに失敗しました。", PathLine(e),
                           "ファイルが書き込み可能かどうかを確認してください。"});
    case Exception::kInsecureUrl:
      return {"安全でないアドレスのため、接続しませんでした。",
              "URL: " + Printable(TextEncoding::Utf16ToSjis(e.message)),
              "https:// で始まるアドレスを指定してください。(http:// はこのコンピュータ内のサーバにのみ使えます)"};
    case Exception::kRefusedArchive:
      return {"ダウンロードしたデータは適用できません。", TextEncoding::Utf16ToSjis(e.message)};
    default:
      return {};
  }
}

std::string FailureStderrLine(const Exception& e) {
  // Kinds thrown without a cause, such as a cancel or a refused address, print nothing on standard
  // error.
  if (e.cause.empty()) return "";
  if (e.code == Exception::kDownload) {
    return TextEncoding::Utf16ToUtf8(e.message) + " could not be downloaded: " + e.cause +
           "; the update failed and the program folder keeps its old files";
  }
  if (e.code == Exception::kBadData) {
    return "the version list " + TextEncoding::Utf16ToUtf8(e.message) + " cannot be read: " + e.cause +
           "; the update failed and the program folder keeps its old files";
  }
  // Reached by each remaining kind that has a cause; those come from NotWritten, so the message is
  // the path of a file.
  return TextEncoding::Utf16ToUtf8(e.message) + " was not written: " + e.cause +
         "; the update failed and the program folder keeps its old files";
}

std::vector<std::string> RefusalLines(const stOpenError& error) {
  static const struct {
    eRefusal reason;
    const char* text;
  } kReasons[] = {
      {eRefusal::kNotZip, "ZIP形式のファイルとして読み込めません。"},
      {eRefusal::kOutside, "フォルダの外を指すパスが含まれています。"},
      {eRefusal::kBadName, "使用できないファイル名が含まれています。"},
      {eRefusal::kLink, "リンクが含まれています。"},
      {eRefusal::kSpecial, "通常のファイルでもフォルダでもないデータが含まれています。"},
      {eRefusal::kDuplicate, "同じ名前のファイルが複数含まれています。"},
      {eRefusal::kEncrypted, "暗号化されたファイルが含まれています。"},
      {eRefusal::kMethod, "対応していない圧縮形式のファイルが含まれています。"},
      {eRefusal::kOverlap, "データを共有するファイルが含まれています。"},
      {eRefusal::kDamaged, "圧縮されたデータが壊れています。"},
      {eRefusal::kCrc, "CRCが一致しません。"},
      {eRefusal::kSize, "展開したサイズが記録されたサイズと一致しません。"},
      {eRefusal::kTooLarge, "展開後のサイズが上限を超えています。"},
  };
  const char* why = nullptr;
  for (const auto& r : kReasons) {
    if (r.reason == error.reason) why = r.text;
  }
  // A reason that is not in the table gives no lines at all, not even the entry's name, so a new
  // eRefusal value needs a row above.
  if (!why) return {};
  std::vector<std::string> lines = {std::string("理由: ") + why};
  if (!error.entry.empty()) {
    std::string names = Printable(error.entry);
    // When a second entry is involved it is named first, as in "other , entry".
    if (!error.other.empty()) names = Printable(error.other) + " , " + names;
    lines.push_back("ファイル名: " + names);
  }
  return lines;
}

CUpdateRun::CUpdateRun(IRunHost& host, stRunOptions options) : host_(host), options_(std::move(options)) {
  // The rest of the class builds paths by plain concatenation (folder + name) and relies on this
  // slash; NoRoom cuts it off again to name the folder itself.
  if (!options_.folder.empty() && options_.folder.back() != '/') options_.folder += '/';
}

std::vector<std::string> CUpdateRun::SplitLines(const std::string& body) {
  std::string text = body.compare(0, 3, "\xEF\xBB\xBF") == 0 ? body.substr(3) : body;
  // Starting with one empty line means that even an empty body gives one line, so ParseList may
  // read lines[0] without a test.
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      // CR LF is one break, so the LF is skipped here: "a\r\nb\r" gives "a", "b" and an empty
      // third line.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.emplace_back();
    } else {
      lines.back() += c;
    }
  }
  return lines;
}

std::string CUpdateRun::MakePackageUrl(const std::string& base, const std::string& name) {
  static const char* kHex = "0123456789ABCDEF";
  std::string url = base;
  for (unsigned char c : name) {
    if (std::isalnum(c) || std::strchr("-._~/", c)) {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
  return url;
}

// Cancelling is done by exception: it unwinds to the handler in Run, which then rolls back like
// after any other failure.
void CUpdateRun::CancelTest() {
  if (host_.IsCancelRequested()) throw Exception(u"", Exception::kCancelled);
}

eOutcome CUpdateRun::Run() {
  const std::string& folder = options_.folder;
  // Cleared so that LocalVersion and NewestVersion do not show an earlier run's numbers when this
  // one fails early.
  local_ = newest_ = 0;
  eOutcome outcome = OUTCOME_FAILED;
  // Decides only whether the log speaks of restoring the data; Rollback is called after a failure
  // whatever it says.
  bool armed = false;
  // The log line for a std::exception, which has no lines of its own. It is changed as the run
  // moves from downloading to applying.
  std::string pending;
  UpdateJournal::CTransaction journal;
  journal.onStep = options_.onStep;

  // A lock that dies with its holder: a crashed updater's file does not shut out the next run.
  const std::string lockPath = folder + kLockName;
  // O_NOFOLLOW makes the open fail when the name is a symbolic link, so no file elsewhere is
  // opened through it. A failure is kept in lockError and thrown inside the try block, after the
  // opening log lines.
  int lockFd = open(lockPath.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  int lockError = lockFd < 0 ? errno : 0;
  if (lockFd >= 0 && flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
    // errno is saved before close, which may change it. A lock held elsewhere is turned into
    // EBUSY, whose text suits the log better than that of EWOULDBLOCK.
    lockError = errno == EWOULDBLOCK ? EBUSY : errno;  // another updater holds it
    close(lockFd);
    lockFd = -1;
  }
  host_.AddLog("アップデートを開始します。");
  host_.AddLog("");
  try {
    if (lockFd < 0) throw Exception::NotWritten(lockPath, Exception::kLockFile, Cause(lockError));
    std::string why;
    // Must come before CheckUpdate: Version.dat is written through the journal too, so its number
    // can be relied on only after an interrupted run has been undone.
    UpdateJournal::eRecovery recovery = UpdateJournal::Recover(folder, &why);
    if (recovery == UpdateJournal::RECOVERY_SET_ASIDE) throw Exception(Wide(why), Exception::kBadJournal);
    if (recovery == UpdateJournal::RECOVERY_FAILED || recovery == UpdateJournal::RECOVERY_UNREADABLE) {
      host_.AddLog(TextEncoding::Utf16ToSjis(Wide(why)));
      throw Exception(Wide(folder), Exception::kWriteFile);
    }
    if (recovery == UpdateJournal::RECOVERY_ROLLED_BACK) host_.AddLog("中断されたアップデートを元に戻しました。");

    host_.AddLog("データをダウンロードしています…");
    pending = "データをダウンロードに失敗しました。";
    bool needed = false;
    std::vector<stPackage> packages = CheckUpdate(&needed);
    if (!needed) {
      outcome = OUTCOME_NONE_NEEDED;
    } else {
      // The list may announce a newer version without any newer package. Then just Version.dat is
      // written, and the steps for applying files are left out.
      if (!packages.empty()) {
        host_.AddLog("アップデートを適用しています…");
        pending = "アップデートの適用に失敗しました。";
        CheckFreeSpace(packages);
        armed = true;
      }
      // Begin comes after the downloads and the check of free space, so a failure in those finds
      // no transaction started.
      if (int err = journal.Begin(folder)) {
        throw Exception::NotWritten(folder + UpdateJournal::kJournalName, Exception::kWriteFile, Cause(err));
      }
      for (stPackage& p : packages) {
        CancelTest();
        ApplyPackage(p, journal);
      }
      if (!packages.empty()) {
        // The last point at which a cancel counts. After DisableCancel no more CancelTest follows,
        // so the version number and the commit are not interrupted half-way.
        CancelTest();
        host_.DisableCancel();
        host_.AddLog("バックアップを削除しています…");
      }
      // Version.dat goes in the same unit as the files: the folder never holds new files under an old
      // number, nor the other way round.
      const std::string digits = std::to_string(newest_);
      auto r = journal.WriteFile(
          kVersionName,
          [&](int fd) { return WriteAll(fd, reinterpret_cast<const uint8_t*>(digits.data()), digits.size()); }, 0644);
      // Commit is tried only when the number was written; a failure of either one is reported as
      // Version.dat not written.
      const int versionError = r.ok() ? journal.Commit() : r.error;
      if (versionError != 0) {
        throw Exception::NotWritten(folder + kVersionName, Exception::kWriteVersion, Cause(versionError));
      }
      armed = false;
      outcome = OUTCOME_UPDATED;
    }
  } catch (const Exception& e) {
    for (const std::string& line : FailureLines(e)) host_.AddLog(line);
    for (const std::string& line : e.reason) host_.AddLog(line);
    const std::string said = FailureStderrLine(e);
    if (!said.empty()) std::fprintf(stderr, "KovelinUpdater: %s\n", said.c_str());
  } catch (const std::exception&) {
    if (!pending.empty()) host_.AddLog(pending);
  }
  // Done while the lock is still held, so another updater that respects it cannot start on a
  // folder that is half restored.
  if (outcome == OUTCOME_FAILED) {
    if (armed) host_.AddLog("データを変更前に戻しています。");
    journal.Rollback();
  }
  if (lockFd >= 0) {
    // The name is removed before the lock is given up. The other way round, this could delete the
    // file of an updater that had taken the lock in between.
    unlink(lockPath.c_str());
    close(lockFd);
  }
  host_.AddLog("");
  switch (outcome) {
    case OUTCOME_NONE_NEEDED:
      host_.AddLog("アップデートの必要はありません。");
      host_.AddLog("3秒後にアップデータを終了します。");
      break;
    case OUTCOME_FAILED:
      host_.AddLog("アップデートに失敗しました。");
      break;
    case OUTCOME_UPDATED:
      host_.AddLog("アップデートに成功しました。");
      host_.AddLog("3秒後にアップデータを終了します。");
      break;
  }
  return outcome;
}

std::vector<stPackage> CUpdateRun::CheckUpdate(bool* needed) {
  *needed = false;
  std::vector<stPackage> packages;
  const std::string versionPath = options_.folder + kVersionName;
  // Stored in the member first, because ReadVersionList hands local_ to ParseList.
  local_ = ReadLocalVersion(versionPath);
  CancelTest();
  try {
    newest_ = ReadVersionList(&packages);
    if (newest_ > local_) {
      *needed = true;
      // Each package is downloaded and opened before Run writes any program file, so a failure on
      // the last one leaves the earlier ones unapplied.
      DownloadPackages(&packages);
    }
  } catch (const std::exception&) {
    // Catches library failures such as running out of memory. An Exception is not a std::exception
    // and keeps its own kind.
    throw Exception(u"", Exception::kBadData);
  }
  return packages;
}

VersionText::Number CUpdateRun::ReadLocalVersion(const std::string& path) {
  // Opening for appending creates a missing file and proves that it can be written.
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) throw Exception(Wide(path), Exception::kVersionFile);
  close(fd);
  std::string text;
  VersionText::Number v = 0;
  // A file just created by the open above is empty, which ParseLocalVersion reads as version 0, so
  // every package in the list with a higher number counts as newer.
  if (!ReadSmallFile(path, 4096, &text) || !ParseLocalVersion(text, &v))
    throw Exception(Wide(path), Exception::kVersionFile);
  return v;
}

bool CUpdateRun::ParseLocalVersion(const std::string& text, VersionText::Number* version) {
  size_t pos = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  // Only this test looks at the first line alone; Parse is given the whole text. "\n5" is
  // therefore version 0, because its first line is empty.
  if (TakeLine(text, &pos).empty()) {
    *version = 0;
    return true;
  }
  return VersionText::Parse(text, version);
}

bool CUpdateRun::ParseUrlFile(const std::string& text, std::string* listUrl, std::string* baseUrl) {
  size_t pos = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  *listUrl = TakeLine(text, &pos);
  // Also keeps TakeLine from being called past the end. "a\n" passes this test, but its second
  // line is empty and the last test refuses it.
  if (pos > text.size()) return false;  // no second line
  *baseUrl = TakeLine(text, &pos);
  return !listUrl->empty() && !baseUrl->empty();
}

Exception CUpdateRun::BadListLine(size_t index, const std::string& line, const std::string& expected) {
  const std::string number = std::to_string(index + 1);
  // The line as the list has it, for English and for the Shift-JIS log: control bytes and anything past ASCII
  // shown as '?'.
  std::string shown;
  // At most the first 80 bytes are shown, so a long line cannot flood the log; "..." then tells
  // that it was cut.
  for (unsigned char c : line.substr(0, 80)) shown += c < 0x20 || c > 0x7e ? '?' : static_cast<char>(c);
  if (line.size() > 80) shown += "...";
  Exception e(u"", Exception::kBadData,
              {number + "行目: \"" + shown + "\"",
               index == 0 ? std::string("1行目には最新のバージョン番号だけを書いてください。")
                          : number + "行目は「バージョン番号 ファイル名」の形で書いてください。"});
  // The same fault in English for standard error, while the reason lines above go to the log. The
  // message stays empty here and is filled in by ReadVersionList, which knows the address.
  e.cause = "line " + number + " (\"" + shown + "\") is not " + expected;
  return e;
}

VersionText::Number CUpdateRun::ParseList(const std::string& body, VersionText::Number local,
                                          std::vector<stPackage>* packages) {
  std::vector<std::string> lines = SplitLines(body);
  // The final line break that most editors write ends the last line; it starts no empty one.
  while (lines.size() > 1 && lines.back().empty()) lines.pop_back();
  VersionText::Number newest = 0;
  if (!VersionText::ParseLine(lines[0], &newest)) {
    throw BadListLine(0, lines[0], "the newest version (a whole number from 0 to 9223372036854775807)");
  }
  packages->clear();
  // The later lines are not examined when nothing newer is announced, so a fault in them goes
  // unnoticed until there is an update.
  if (newest <= local) return newest;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    // Split at the first space, so the name may hold spaces: "2 my file.zip" is version 2 and "my
    // file.zip". An empty line between others has no space and is a fault.
    size_t space = line.find(' ');
    VersionText::Number v = 0;
    if (space == std::string::npos || space + 1 >= line.size() ||
        !VersionText::ParseLine(line.substr(0, space), &v)) {
      throw BadListLine(i, line, "\"<version> <file name>\" (such as \"2 v2.zip\")");
    }
    // Skipped after it was parsed, so a malformed line fails the list whatever its version. With
    // local version 2, the lines "4 b.zip", "2 old.zip" and "3 a.zip" leave 4 and 3, which the
    // sort turns into 3 and 4.
    if (v <= local) continue;
    stPackage p;
    p.version = v;
    p.name = line.substr(space + 1);
    packages->push_back(std::move(p));
  }
  // Older packages first, whatever order the list gives; equal versions keep the list's order.
  std::stable_sort(packages->begin(), packages->end(),
                   [](const stPackage& a, const stPackage& b) { return a.version < b.version; });
  return newest;
}

void CUpdateRun::CheckAddress(const std::string& url) {
  if (!NetHttp::IsSecureAddress(url)) throw Exception(Wide(url), Exception::kInsecureUrl);
}

std::string CUpdateRun::Download(const std::string& url, size_t maxBytes) {
  // Repeated for each address: this is where a finished package URL is checked, as ReadVersionList
  // has seen only its base.
  CheckAddress(url);
  NetHttp::stGetOptions o;
  o.connectTimeoutMs = options_.timeoutMs;
  o.idleTimeoutMs = options_.timeoutMs;
  o.totalTimeoutMs = 30L * 60 * 1000;  // the idle time-out stops a stalled server; this only caps a trickle
  o.maxBytes = maxBytes;
  o.connectRetries = 2;
  o.caFile = options_.caFile;
  o.secureOnly = true;
  // Called during the transfer; returning false stops it, so a cancel need not wait for the end of
  // a large file. It comes back as Cancelled and is thrown as kCancelled.
  o.progress = [this](uint64_t got, uint64_t total) {
    host_.Progress(got, total);
    return !host_.IsCancelRequested();
  };
  NetHttp::stGetResult r = NetHttp::Get(url, o);
  if (r.error == NetHttp::eGetError::Cancelled) throw Exception(u"", Exception::kCancelled);
  if (r.error == NetHttp::eGetError::Insecure) {
    // A redirect's target is the address refused; where it came from is said after it.
    if (r.url.empty() || r.url == url) throw Exception(Wide(url), Exception::kInsecureUrl);
    const std::string from = Printable(TextEncoding::Utf16ToSjis(Wide(url)));
    throw Exception(Wide(r.url), Exception::kInsecureUrl, {"転送元: " + from});
  }
  if (!r.ok()) {
    Exception e(Wide(url), Exception::kDownload);
    e.cause = r.cause;
    throw e;
  }
  // A member of a local object is not moved by a plain return, so the move avoids copying a body
  // that may be very large.
  return std::move(r.body);
}

VersionText::Number CUpdateRun::ReadVersionList(std::vector<stPackage>* packages) {
  const std::string urlPath = options_.folder + kUrlName;
  std::string text, listUrl;
  if (!ReadSmallFile(urlPath, 64 * 1024, &text) || !ParseUrlFile(text, &listUrl, &baseUrl_))
    throw Exception(Wide(urlPath), Exception::kUpdateUrl);
  // Both addresses before anything is fetched: a refused package address is not found only after the list.
  CheckAddress(listUrl);
  CheckAddress(baseUrl_);
  const std::string body = Download(listUrl, kListLimit);
  try {
    return ParseList(body, local_, packages);
  } catch (Exception& e) {
    // Caught by reference, so the address goes into the very object that the bare throw passes on.
    e.message = Wide(listUrl);
    throw;
  }
}

void CUpdateRun::DownloadPackages(std::vector<stPackage>* packages) {
  // Room is asked from the sizes the packages declare, before any of them is inflated: a package that declares
  // more than the disk holds is refused without the work of unpacking it.
  uint64_t earlier = 0;
  for (stPackage& p : *packages) {
    CancelTest();
    std::string body = Download(MakePackageUrl(baseUrl_, p.name), kPackageLimit);
    CancelTest();
    stOpenOptions open;
    open.isCancelled = [this] { return host_.IsCancelRequested(); };
    // The total of the packages before this one is captured by value, as they will all be on the
    // disk together. If the first unpacks to 30 MB and the second declares 50 MB, room for 80 MB
    // is asked.
    open.hasRoomFor = [this, earlier](uint64_t declared) { return HasRoomFor(earlier + declared); };
    stOpenError why;
    switch (p.archive.Open(std::vector<uint8_t>(body.begin(), body.end()), open, &why)) {
      case eOpenResult::kOpened:
        break;
      case eOpenResult::kCancelled:
        throw Exception(u"", Exception::kCancelled);
      case eOpenResult::kNoRoom: {
        std::string path;
        bool isFolder = false;
        NormaliseEntryName(why.entry, &path, &isFolder);
        throw NoRoom(path);
      }
      default: {
        // Damage is told as damage (kind 4); anything else was refused on purpose and says so.
        const eRefusal r = why.reason;
        // These four mean the bytes are not a sound archive; the other reasons concern an archive
        // that can be read but is not accepted, and the log uses a different first line for them.
        const bool damaged =
            r == eRefusal::kNotZip || r == eRefusal::kDamaged || r == eRefusal::kCrc || r == eRefusal::kSize;
        throw Exception(Wide(p.name), damaged ? Exception::kBadArchive : Exception::kRefusedArchive, RefusalLines(why));
      }
    }
    earlier += p.archive.UnpackedSize();
  }
}

bool CUpdateRun::HasRoomFor(uint64_t unpacked) const {
  // Replaced files stay as backups until the end, so every new byte needs room of its own.
  struct statvfs fs;
  if (statvfs(options_.folder.c_str(), &fs) != 0) return true;  // unknown: the writes will tell
  // f_bavail counts the blocks open to ordinary users, in units of f_frsize. It is widened before
  // multiplying, so the product does not overflow where the field has 32 bits.
  return static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize >= unpacked + kSpaceMargin;
}

void CUpdateRun::CheckFreeSpace(const std::vector<stPackage>& packages) {
  uint64_t needed = 0;
  for (const stPackage& p : packages) needed += p.archive.UnpackedSize();
  // Asked again with all packages at hand, since the free space may have changed during the
  // downloads. The loops below run only on failure, to find the file to name: with room for 100
  // MB, files of 60 MB and 50 MB put the blame on the second.
  if (HasRoomFor(needed)) return;
  uint64_t sum = 0;
  for (const stPackage& p : packages) {
    for (const stArchiveEntry& e : p.archive.Entries()) {
      if (e.isFolder) continue;
      sum += e.size;
      if (!HasRoomFor(sum)) throw NoRoom(e.path);
    }
  }
  // Reached when no single entry could be blamed, for example because space became free between
  // the two checks; the folder is named instead.
  throw NoRoom("");
}

Exception CUpdateRun::NoRoom(const std::string& entryPath) const {
  // Nothing was written yet: the room the files need is asked of the disk first.
  const std::string folder = options_.folder.substr(0, options_.folder.size() - 1);
  return Exception::NotWritten(entryPath.empty() ? folder : options_.folder + entryPath, Exception::kWriteFile,
                               Cause(ENOSPC));
}

// Run calls this once per package, oldest first, so a file found in several packages ends with the
// content of the newest. All calls share one transaction, and a failure here undoes the earlier
// packages too.
void CUpdateRun::ApplyPackage(stPackage& package, UpdateJournal::CTransaction& journal) {
  const std::vector<stArchiveEntry>& entries = package.archive.Entries();
  for (size_t i = 0; i < entries.size(); ++i) {
    CancelTest();
    const stArchiveEntry& e = entries[i];
    if (e.isFolder) continue;  // folders are made as parents of files
    auto r = journal.WriteFile(
        e.path,
        [&](int fd) {
          // The entry is unpacked straight into the descriptor the journal supplies. The index i
          // must be the position in Entries(), so folders are skipped in the loop and not removed
          // from the list.
          return package.archive.Extract(i, [fd](const uint8_t* d, size_t n) { return WriteAll(fd, d, n); });
        },
        e.mode);
    if (!r.ok()) {
      const std::string path = options_.folder + e.path;
      throw Exception::NotWritten(
          path, r.stage == UpdateJournal::CTransaction::STAGE_FOLDER ? Exception::kMakeFolder : Exception::kWriteFile,
          Cause(r.error));
    }
    // Tested after the file as well, so a cancel made while the last entry was being written is
    // noticed before the next step.
    CancelTest();
  }
}

}  // namespace Updater
