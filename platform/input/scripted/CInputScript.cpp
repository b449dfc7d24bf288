/*
 * Turns script text into a list of entries sorted by first frame, then answers what is held or
 * typed at a given frame. Load reads the file and passes its bytes to Parse, which cuts each line
 * into a frame head and items, fills an stHeldInput through ParseItem and appends it through Add.
 * Add refuses entries that overlap or go backwards, and At and TextAt need that order for their
 * binary searches. The highest pad number seen while parsing feeds PadCount unless a count was
 * set.
 */
#include "platform/input/scripted/CInputScript.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "platform/os/AtomicFile.h"

namespace {

// Carriage returns count as blanks here, so files with CRLF line ends parse like those with plain
// LF.
std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  const size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

// Accepts a whole number in [lo, hi] with blanks around it, and leaves `out` alone on failure. The
// base is picked by hand, so a leading zero does not mean octal: "010" is 10 and "0x10" is 16.
bool ParseInt(const std::string& text, long long lo, long long hi, long long* out) {
  const std::string t = Trim(text);
  if (t.empty()) return false;
  // strtoll reports overflow through errno but does not clear it on success, so an old error must
  // be wiped first.
  errno = 0;
  char* end = nullptr;
  const bool hex = t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X');
  const long long v = std::strtoll(t.c_str(), &end, hex ? 16 : 10);
  if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
  *out = v;
  return true;
}

// Empty text is a valid empty list, so "key=" holds nothing; an empty item between commas, as in
// "1,,2", fails.
bool ParseList(const std::string& text, long long lo, long long hi, std::vector<long long>* out) {
  out->clear();
  if (Trim(text).empty()) return true;
  std::stringstream ss(text);
  std::string item;
  while (std::getline(ss, item, ',')) {
    long long v;
    if (!ParseInt(item, lo, hi, &v)) return false;
    out->push_back(v);
  }
  return true;
}

// One item of an entry; `pad` gets the highest pad named.
bool ParseItem(const std::string& item, stHeldInput* held, int* highestPad, std::string* why) {
  const size_t eq = item.find('=');
  if (eq == std::string::npos) {
    *why = "expected name=value, got \"" + item + "\"";
    return false;
  }
  const std::string name = item.substr(0, eq);
  const std::string value = item.substr(eq + 1);
  std::vector<long long> list;
  if (name == "key") {
    if (!ParseList(value, 0, kKeyCount - 1, &list)) {
      *why = "key codes are 0 to 255";
      return false;
    }
    // Keys add up over repeated items of one entry. ParseList has already kept the codes in range,
    // which bitset::set needs to avoid throwing.
    for (long long k : list) held->keys.set(static_cast<size_t>(k));
    return true;
  }
  if (name == "text") {
    if (value.empty() || !std::all_of(value.begin(), value.end(), [](char c) { return c > 0x20 && c < 0x7F; })) {
      *why = "text is printable ASCII without spaces";
      return false;
    }
    held->text += value;
    return true;
  }
  if (name.compare(0, 3, "pad") != 0) {
    *why = "unknown item \"" + name + "\"";
    return false;
  }
  const size_t dot = name.find('.');
  long long pad;
  // The number lies between "pad" and the dot: "pad1.x" has its dot at 4, so one character, "1",
  // is read. A bare "pad" gives empty text and fails.
  if (!ParseInt(name.substr(3, dot == std::string::npos ? std::string::npos : dot - 3), 0, kMaxJoysticks - 1, &pad)) {
    *why = "pad numbers are 0 to 15";
    return false;
  }
  *highestPad = std::max(*highestPad, static_cast<int>(pad));
  stScriptedPad& p = held->pads[pad];
  const std::string field = dot == std::string::npos ? "" : name.substr(dot + 1);
  long long v;
  if (field.empty()) {
    if (!ParseList(value, 0, kJoystickButtons - 1, &list)) {
      *why = "pad buttons are 0 to 47";
      return false;
    }
    for (long long b : list) p.buttons.set(static_cast<size_t>(b));
  } else if (field == "x" || field == "y") {
    if (!ParseInt(value, -32768, 32767, &v)) {
      *why = "stick positions are -32768 to 32767";
      return false;
    }
    (field == "x" ? p.x : p.y) = static_cast<int32_t>(v);
  } else if (field == "hat") {
    if (!ParseInt(value, -1, 359, &v)) {
      *why = "hat positions are 0 to 359 degrees, or -1";
      return false;
    }
    p.hat = static_cast<int32_t>(v);
  } else {
    *why = "unknown pad field \"" + field + "\"";
    return false;
  }
  return true;
}

}  // namespace

// An open-ended entry ends where the next one starts, so only its first frame blocks: after "60:"
// frame 61 is accepted and 60 is not. After "90-95:" the earliest accepted start is 96.
bool CInputScript::Add(uint32_t first, uint32_t last, const stHeldInput& held) {
  if (last < first) return false;
  if (!entries_.empty()) {
    const stEntry& prev = entries_.back();
    const uint32_t end = prev.last == kOpenEnded ? prev.first : prev.last;
    if (first <= end) return false;
  }
  entries_.push_back({first, last, held});
  return true;
}

bool CInputScript::Parse(const std::string& text, CInputScript* out, std::string* error) {
  CInputScript script;
  // Editors that save UTF-8 may start the file with a byte-order mark; it is no part of the first line.
  std::stringstream ss(text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? text.substr(3) : text);
  std::string raw;
  int lineNo = 0;
  // Reads lineNo by reference, so the message names the line being parsed; blank and comment lines
  // are counted too.
  auto fail = [&](const std::string& why) {
    if (error) *error = "line " + std::to_string(lineNo) + ": " + why;
    return false;
  };
  while (std::getline(ss, raw)) {
    ++lineNo;
    // The comment is cut before anything else is read, so text= cannot contain a '#'.
    const std::string line = Trim(raw.substr(0, raw.find('#')));
    if (line.empty()) continue;
    const size_t colon = line.find(':');
    if (colon == std::string::npos) return fail("expected \"frame: items\"");
    const std::string head = Trim(line.substr(0, colon));
    // Items are split at blanks, so a list must have none inside: "key=200, 44" leaves "44" as an
    // item without '=' and fails.
    std::stringstream rest(line.substr(colon + 1));
    if (head == "pads") {
      long long n;
      std::string word;
      rest >> word;
      if (!ParseInt(word, 0, kMaxJoysticks, &n)) return fail("pads: 0 to 16");
      std::string extra;
      if (rest >> extra) return fail("pads: one count, then nothing; got \"" + extra + "\" after it");
      script.padCount_ = static_cast<int>(n);
      continue;
    }
    long long first, last;
    const size_t dash = head.find('-');
    // The top value is kept out because kOpenEnded marks an entry without an end.
    if (!ParseInt(head.substr(0, dash), 0, kOpenEnded - 1, &first)) return fail("bad frame number");
    if (dash == std::string::npos) {
      last = kOpenEnded;
    } else if (!ParseInt(head.substr(dash + 1), first, kOpenEnded - 1, &last)) {
      return fail("bad frame range");
    }
    stHeldInput held;
    std::string item, why;
    while (rest >> item)
      if (!ParseItem(item, &held, &script.highestPad_, &why)) return fail(why);
    // The range check above already ensures last >= first, so Add can fail here only because of
    // the order of entries.
    if (!script.Add(static_cast<uint32_t>(first), static_cast<uint32_t>(last), held))
      return fail("frames must increase from entry to entry");
  }
  // Checked after the loop because a pads: line may follow the entries that name pads. A count of
  // 2 allows pads 0 and 1.
  if (script.padCount_ >= 0 && script.highestPad_ >= script.padCount_) {
    if (error)
      *error =
          "pad " + std::to_string(script.highestPad_) + " is named, but pads: is " + std::to_string(script.padCount_);
    return false;
  }
  *out = std::move(script);
  return true;
}

bool CInputScript::Load(const std::string& path, CInputScript* out, std::string* error) {
  // Read through the file system, not a stream: a stream reads a folder or a failed read as empty text,
  // which would pass for a script that holds nothing down. One byte past the cap tells a file that is
  // too large from one that is exactly at it.
  std::vector<uint8_t> bytes;
  const int err = PosixFileOps().ReadFile(path, kMaxFileBytes + 1, &bytes);
  if (err != 0) {
    if (error) {
      *error = err == EISDIR   ? "is a folder, not a file"
               : err == EINVAL ? "not a regular file"
                               : std::string("cannot read: ") + std::strerror(err);
    }
    return false;
  }
  // Reading stops at one byte past the cap, so the real size is unknown and the message gives only
  // the limit, 16 MiB.
  if (bytes.size() > kMaxFileBytes) {
    if (error) *error = "larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB";
    return false;
  }
  return Parse(std::string(bytes.begin(), bytes.end()), out, error);
}

// With entries "60:", "90-95:" and "120:", frame 93 finds 120 as the first later start, steps back
// to 90 and is within its range; frame 100 steps back to the same entry but is past 95, so nothing
// is held. The reference points into the script and does not outlive a change to its entries.
const stHeldInput& CInputScript::At(uint32_t frame) const {
  // The last entry that started at or before the frame decides.
  auto it = std::upper_bound(entries_.begin(), entries_.end(), frame,
                             [](uint32_t f, const stEntry& e) { return f < e.first; });
  if (it == entries_.begin()) return none_;
  --it;
  return frame <= it->last ? it->held : none_;
}

// Needs an exact match with an entry's first frame: for "90-95: text=ab" frame 90 gives "ab" and
// frame 91 gives empty text.
const std::string& CInputScript::TextAt(uint32_t frame) const {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), frame,
                             [](const stEntry& e, uint32_t f) { return e.first < f; });
  return it != entries_.end() && it->first == frame ? it->held.text : none_.text;
}

// A set count wins, even 0. Otherwise the result is the highest pad used plus one, and a script
// without pads gives -1 + 1 = 0.
int CInputScript::PadCount() const {
  if (padCount_ >= 0) return padCount_;
  int highest = highestPad_;
  // Pads added in code count too.
  for (const stEntry& e : entries_)
    for (int p = kMaxJoysticks - 1; p > highest; --p)
      if (!(e.held.pads[p] == stScriptedPad())) highest = p;
  return highest + 1;
}
