/*
 * Turns the command line into a stLaunchOptions and refuses bad input with one message.
 * ParseLaunchOptions walks the words in order, checks each value through the small helpers, and
 * checks the combinations once every word is known. The result is copied out only when everything
 * passed. SetLaunchOptions keeps one set for later GetLaunchOptions calls, and MakeRunSettings
 * derives seeds and folders from a set. The help text also serves UnknownWord as its list of known
 * switches, so its layout matters.
 */
#include "engine/core/VeskLaunchOptions.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/input/scripted/CInputScript.h"
#include "platform/net/UdpSocket.h"
#include "platform/os/OsProcess.h"

namespace Vesk {
namespace {

// Plain shared data without a lock: a set that happens while another thread reads would be a data
// race.
stLaunchOptions g_options;

// Joins text only: links, "." and ".." stay as typed, and nothing has to exist. From /home/u,
// "a.png" becomes /home/u/a.png. An empty path gives the folder with a trailing slash, which
// CheckOutputFile refuses as a missing file name.
std::string Absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  std::string cwd = OsProcess::CurrentDirectory();
  if (cwd.empty() || cwd.back() != '/') cwd += '/';
  return cwd + path;
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  // stat follows symbolic links, so a link to a folder counts as a folder.
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creating a file in a folder takes both write and search permission, hence the two bits.
bool IsWritableFolder(const std::string& path) { return access(path.c_str(), W_OK | X_OK) == 0; }

// False for every stat failure, so a path that may not be looked at counts as absent too.
bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// Needs an absolute path. "/tmp/a.png" gives "/tmp"; "/a.png" has its only slash at 0, where the
// plain cut would give an empty text instead of the root.
std::string ParentFolder(const std::string& absolute) {
  const size_t slash = absolute.rfind('/');
  return slash == 0 ? "/" : absolute.substr(0, slash);
}

// A decimal number of 1 to 19 digits, no sign.
bool ParseCount(const std::string& text, uint64_t* out) {
  // The largest 19-digit number, 9999999999999999999, still fits in 64 bits, so the loop below
  // cannot overflow. Leading zeros count as digits. On failure *out keeps its old value.
  if (text.empty() || text.size() > 19) return false;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  *out = v;
  return true;
}

bool EndsWithPng(const std::string& path) {
  if (path.size() < 4) return false;
  // Only a copy of the last four bytes is lowered, so "SHOT.PNG" passes and the path keeps its
  // spelling.
  std::string ext = path.substr(path.size() - 4);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".png";
}

// A file the program will write: its folder must exist and it must not be a folder itself.
bool CheckOutputFile(const std::string& sw, const std::string& path, std::string* error) {
  // Expects a path that went through Absolute, because ParentFolder relies on a slash being there.
  // Nothing is created or opened; the checks go from the folder to the file, so the message names
  // the first obstacle met.
  if (path.empty() || path.back() == '/') {
    *error = sw + ": a file name is needed";
    return false;
  }
  const std::string folder = ParentFolder(path);
  struct stat st {};
  if (stat(folder.c_str(), &st) != 0) {
    // Below a plain file the system says "Not a directory": the folder is not missing, it cannot be one.
    const int err = errno;
    *error = err == ENOENT ? sw + ": folder does not exist: " + folder
                           : sw + ": cannot use the folder " + folder + ": " + std::strerror(err);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    *error = sw + ": not a folder: " + folder;
    return false;
  }
  if (IsDirectory(path)) {
    *error = sw + ": is a folder: " + path;
    return false;
  }
  // A file that exists is written in place (it may be a device); a new one needs a folder it can go in.
  if (Exists(path) ? access(path.c_str(), W_OK) != 0 : !IsWritableFolder(ParentFolder(path))) {
    *error =
        Exists(path) ? sw + ": file is not writable: " + path : sw + ": folder is not writable: " + ParentFolder(path);
    return false;
  }
  return true;
}

// The script must be a regular file of at most CInputScript::kMaxFileBytes; the reader checks again when it reads.
bool CheckInputFile(const std::string& path, std::string* error) {
  // Takes the path as typed, which stat resolves against the current folder; the caller makes it
  // absolute afterwards.
  struct stat st {};
  if (path.empty() || stat(path.c_str(), &st) != 0) {
    *error = "--input: no such file: '" + path + "'";
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    *error = "--input: is a folder, not a file: '" + path + "'";
    return false;
  }
  // A pipe or device has no meaningful st_size, so the size limit below could not hold for it.
  if (!S_ISREG(st.st_mode)) {
    *error = "--input: not a regular file: '" + path + "'";
    return false;
  }
  if (static_cast<uint64_t>(st.st_size) > CInputScript::kMaxFileBytes) {
    *error = "--input: larger than " + std::to_string(CInputScript::kMaxFileBytes >> 20) + " MiB: '" + path + "'";
    return false;
  }
  return true;
}

bool ParseScreenshot(const std::string& value, stScreenshotRequest* out, std::string* error) {
  // The first colon splits, so the file name may contain more of them: "10:a:b.png" is frame 10
  // and file "a:b.png".
  const size_t colon = value.find(':');
  uint64_t frame = 0;
  if (colon == std::string::npos || !ParseCount(value.substr(0, colon), &frame)) {
    *error = "--screenshot: expected N:FILE.png with a frame number N (0 = the first frame), got '" + value + "'";
    return false;
  }
  const std::string file = value.substr(colon + 1);
  if (!EndsWithPng(file)) {
    *error = "--screenshot: the file name must end in .png: '" + file + "'";
    return false;
  }
  // Filled in before the output check, so *out may be changed even when the result is false. The
  // parser then drops the whole request.
  out->frame = frame;
  out->path = Absolute(file);
  return CheckOutputFile("--screenshot", out->path, error);
}

bool ParseStateDump(const std::string& value, stStateDumpRequest* out, std::string* error) {
  const size_t colon = value.find(':');
  uint64_t frame = 0;
  // Unlike a screenshot, a dump has no fixed ending to test, so an empty name such as in "5:" is
  // caught here.
  if (colon == std::string::npos || !ParseCount(value.substr(0, colon), &frame) || colon + 1 == value.size()) {
    *error = "--state-dump: expected N:FILE with a frame number N (0 = the first frame), got '" + value + "'";
    return false;
  }
  out->frame = frame;
  out->path = Absolute(value.substr(colon + 1));
  return CheckOutputFile("--state-dump", out->path, error);
}

bool ParsePort(const std::string& text, uint16_t* port) {
  uint64_t value = 0;
  // Port 0 is refused because a zero port field stands for "not given" in CheckNetworkSwitches.
  if (!ParseCount(text, &value) || value == 0 || value > 65535) return false;
  *port = static_cast<uint16_t>(value);
  return true;
}

// "ADDR:PORT" or "[IPV6]:PORT".
bool ParseEndpoint(const std::string& value, std::string* host, uint16_t* port) {
  std::string address;
  std::string portText;
  // In "[::1]:8080" the bracket closes at 4, so the address is the 3 characters from 1, "::1", and
  // the port text starts at 6. The brackets are not part of the address.
  if (!value.empty() && value[0] == '[') {
    const size_t close = value.find(']');
    if (close == std::string::npos || close + 1 >= value.size() || value[close + 1] != ':') return false;
    address = value.substr(1, close - 1);
    portText = value.substr(close + 2);
  } else {
    const size_t colon = value.rfind(':');
    // Without brackets exactly one colon is allowed. In "::1:80" nobody could tell where the
    // address ends and the port begins.
    if (colon == std::string::npos || value.find(':') != colon) return false;
    address = value.substr(0, colon);
    portText = value.substr(colon + 1);
  }
  // The address is only checked for being non-empty here; ParseLaunchOptions tests whether it is
  // numeric.
  if (address.empty() || !ParsePort(portText, port)) return false;
  *host = address;
  return true;
}

bool ParseStage(const std::string& value, int32_t* world, int32_t* stage) {
  const size_t dash = value.find('-');
  uint64_t w = 0;
  uint64_t s = 0;
  // "12-3" gives world 12 and stage 3. A second dash, as in "1-2-3", lands in the stage text and
  // fails ParseCount.
  if (dash == std::string::npos || !ParseCount(value.substr(0, dash), &w) || !ParseCount(value.substr(dash + 1), &s)) {
    return false;
  }
  // World 0 must stay out of range, because stageWorld == 0 means that no stage was given.
  if (w < 1 || w > 20 || s < 1 || s > 9) return false;
  *world = static_cast<int32_t>(w);
  *stage = static_cast<int32_t>(s);
  return true;
}

bool IsPlayerName(const std::string& name) {
  if (name.empty() || name.size() > 16) return false;
  for (char c : name) {
    // Bytes above 0x7F fail on either kind of char: as signed they are negative and below 0x20, as
    // unsigned they are above 0x7E.
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

// The network switches belong together: one role, and the host's choices only with --host.
bool CheckNetworkSwitches(const stLaunchOptions& o, std::string* error) {
  // Works on the finished options, so the order in which the switches were typed makes no
  // difference. Zero numbers and empty texts stand for switches not given; the first rule broken
  // supplies the message.
  if (o.host && !o.joinHost.empty()) {
    *error = "--host and --join: a copy either hosts or joins";
    return false;
  }
  const bool lobby = o.lobby != stLaunchOptions::eLobbyRole::None;
  if (lobby && (o.host || !o.joinHost.empty())) {
    *error = "--lobby: the lobby's way in, not with --host or --join";
    return false;
  }
  if (lobby && !o.bot) {
    *error = "--lobby: needs --bot (the stand-in goes through the network screens)";
    return false;
  }
  const bool hosts = o.host || o.lobby == stLaunchOptions::eLobbyRole::Host;
  // A copy that hosts through the lobby has o.host false, so the role is tested as well.
  if (!hosts && (o.netPlayers != 0 || o.stageWorld != 0)) {
    *error = o.netPlayers != 0 ? "--players: only the host (--host, --lobby host) chooses when play starts"
                               : "--stage: only the host (--host, --lobby host) chooses the stage";
    return false;
  }
  // The reverse is allowed: --stage without --players passes.
  if (hosts && o.stageWorld == 0 && o.netPlayers != 0) {
    *error = "--players: needs --stage (the stage to start once the players are in)";
    return false;
  }
  const bool network = o.host || !o.joinHost.empty();
  // network leaves the lobby out: a lobby copy may use --bot but neither --net-port nor
  // --net-name.
  if (!network && (o.netPort != 0 || !o.netName.empty() || (o.bot && !lobby))) {
    *error = "--net-port, --net-name and --bot need --host or --join (--bot also --lobby)";
    return false;
  }
  if (!network && !lobby && o.desyncGiven) {
    *error = "--desync-at needs --host, --join or --lobby";
    return false;
  }
  if (o.desyncAfterEntry && (o.host || o.lobby == stLaunchOptions::eLobbyRole::Host)) {
    *error = "--desync-at +N: only a joining copy enters play";
    return false;
  }
  return true;
}

// What is wrong with a word that is no switch of ours; a switch typed with one dash is named with its two.
std::string UnknownWord(const std::string& word) {
  // A lone "-" also counts as a word and not as a switch.
  if (word.size() < 2 || word[0] != '-') return "unexpected word '" + word + "' (the program takes switches only)";
  // Cuts off an inline value, so "-frames=10" is looked up as "-frames".
  const std::string name = word.substr(0, word.find('='));
  // Guards the read of name[1] below: "-=x" leaves just "-".
  if (name.size() < 2) return "unknown switch: " + word;
  const std::string twoDashes = name[1] == '-' ? name : "-" + name;
  const std::string help = LaunchOptionsHelp();
  // A switch is known when a help line starts with two spaces and its name, followed by a space or
  // the line end. "-frames" is looked up as "--frames" and gets the hint about two dashes. A
  // switch whose help line is laid out differently would lose that hint.
  const bool known = help.find("\n  " + twoDashes + " ") != std::string::npos ||
                     help.find("\n  " + twoDashes + "\n") != std::string::npos;
  if (word[1] != '-' && known) return "unknown switch: " + word + " (switches take two dashes: " + twoDashes + ")";
  return "unknown switch: " + word;
}

// The updater's hand-over: "-pid ID", a process the game waits for.
bool IsProcessId(const std::string& text) {
  uint64_t pid = 0;
  // The upper bound keeps the number within a signed 32-bit process id; 0 is refused because it
  // names no single process.
  return ParseCount(text, &pid) && pid > 0 && pid <= INT32_MAX;
}

}  // namespace

bool ParseLaunchOptions(int argc, const char* const* argv, stLaunchOptions* out, std::string* error) {
  // Filled locally, so a failure at any word leaves *out as it was.
  stLaunchOptions o;
  std::string dummy;
  // A caller may pass no error text; the messages then go to a local string and the code below
  // need not test for null.
  if (error == nullptr) error = &dummy;
  for (int i = 1; i < argc; ++i) {
    // A null word becomes an empty one, which UnknownWord then reports as unexpected.
    std::string arg = argv[i] != nullptr ? argv[i] : "";
    // The game's own words from the updater's hand-over; anything else that is no switch is a mistake said
    // with the word, not dropped: "-frames 10" would otherwise run without end.
    if (arg == "-update") continue;
    if (arg == "-pid") {
      if (i + 1 >= argc || argv[i + 1] == nullptr) {
        *error = "-pid: a value is needed";
        return false;
      }
      // Moving i past the ID keeps the next round from reading it as a word of its own. The ID is
      // only checked here and not stored in the options.
      const std::string pid = argv[++i];
      if (!IsProcessId(pid)) {
        *error = "-pid: expected a process id (a whole number from 1), got '" + pid + "'";
        return false;
      }
      continue;
    }
    // A bare "--" is shorter than 3 characters and is refused here, as are words with a single
    // dash.
    if (arg.size() < 3 || arg[0] != '-' || arg[1] != '-') {
      *error = UnknownWord(arg);
      return false;
    }
    std::string value;
    bool inlineValue = false;
    // Only the first "=" splits, so "--input=a=b" names the file "a=b". Cutting arg down to the
    // switch name lets the comparisons below serve both spellings.
    const size_t eq = arg.find('=');
    if (eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg.resize(eq);
      inlineValue = true;
    }
    // Advances i when the value is the next word. That word is taken whatever it looks like:
    // "--input --headless" asks for a file named "--headless". An empty inline value, as in
    // "--frames=", counts as given and is left to the switch's own check.
    auto takeValue = [&]() -> bool {
      if (inlineValue) return true;
      if (i + 1 >= argc || argv[i + 1] == nullptr) {
        *error = arg + ": a value is needed";
        return false;
      }
      value = argv[++i];
      return true;
    };
    // Refuses "--headless=1" instead of ignoring the value, since "--headless=0" would otherwise
    // turn headless on.
    auto noValue = [&]() -> bool {
      if (inlineValue) *error = arg + ": takes no value";
      return !inlineValue;
    };

    if (arg == "--help") {
      if (!noValue()) return false;
      o.help = true;
    } else if (arg == "--headless") {
      if (!noValue()) return false;
      o.headless = true;
    } else if (arg == "--program-dir") {
      if (!takeValue()) return false;
      // The program folder has to exist already, unlike the save folder below.
      if (value.empty() || !IsDirectory(value)) {
        *error = "--program-dir: not a folder: '" + value + "'";
        return false;
      }
      o.programDir = Absolute(value);
      while (o.programDir.size() > 1 && o.programDir.back() == '/') o.programDir.pop_back();
    } else if (arg == "--save-dir") {
      if (!takeValue()) return false;
      // A path that does not exist yet is accepted; only something present that is not a folder is
      // refused.
      if (value.empty() || (Exists(value) && !IsDirectory(value))) {
        *error = "--save-dir: not a folder: '" + value + "'";
        return false;
      }
      o.saveDir = Absolute(value);
      while (o.saveDir.size() > 1 && o.saveDir.back() == '/') o.saveDir.pop_back();
    } else if (arg == "--frames") {
      if (!takeValue()) return false;
      // 0 is refused because o.frames == 0 means no limit, as the range checks at the end read it.
      if (!ParseCount(value, &o.frames) || o.frames == 0) {
        *error = "--frames: expected a whole number >= 1, got '" + value + "'";
        return false;
      }
    } else if (arg == "--input") {
      if (!takeValue()) return false;
      if (!CheckInputFile(value, error)) return false;
      o.inputFile = Absolute(value);
    } else if (arg == "--screenshot") {
      if (!takeValue()) return false;
      stScreenshotRequest shot;
      if (!ParseScreenshot(value, &shot, error)) return false;
      // Each --screenshot adds a request, and --state-dump does the same. A repeated switch with a
      // single value simply overwrites the earlier one.
      o.screenshots.push_back(shot);
    } else if (arg == "--state-hash") {
      if (!takeValue()) return false;
      o.stateHashFile = Absolute(value);
      // An empty value skips CheckOutputFile and gets its message inside the block.
      if (value.empty() || !CheckOutputFile("--state-hash", o.stateHashFile, error)) {
        if (value.empty()) *error = "--state-hash: a file name is needed";
        return false;
      }
    } else if (arg == "--state-dump") {
      if (!takeValue()) return false;
      stStateDumpRequest dump;
      if (!ParseStateDump(value, &dump, error)) return false;
      o.stateDumps.push_back(dump);
    } else if (arg == "--skip-draws") {
      if (!noValue()) return false;
      o.skipDraws = true;
    } else if (arg == "--skip-talks") {
      if (!noValue()) return false;
      o.skipTalks = true;
    } else if (arg == "--settle-network") {
      if (!noValue()) return false;
      o.settleNetwork = true;
    } else if (arg == "--seed") {
      if (!takeValue()) return false;
      uint64_t seed = 0;
      if (!ParseCount(value, &seed) || seed > UINT32_MAX) {
        *error = "--seed: expected a whole number from 0 to 4294967295, got '" + value + "'";
        return false;
      }
      o.seed = static_cast<uint32_t>(seed);
      // 0 is a valid seed, so a separate flag has to record that one was given.
      o.seedGiven = true;
    } else if (arg == "--host") {
      if (!takeValue()) return false;
      if (!ParsePort(value, &o.hostPort)) {
        *error = "--host: expected a UDP port from 1 to 65535, got '" + value + "'";
        return false;
      }
      o.host = true;
    } else if (arg == "--join") {
      if (!takeValue()) return false;
      // Splits the text only; joinHost being non-empty is what marks this copy as a joiner in the
      // later checks.
      if (!ParseEndpoint(value, &o.joinHost, &o.joinPort)) {
        *error = "--join: expected ADDRESS:PORT (a numeric address; [IPV6]:PORT), got '" + value + "'";
        return false;
      }
      // The address the network will be given, read by the same parser, so that a name or an address out of
      // range is refused here, before the game starts, and not after.
      NetSocket::stUdpAddress address;
      if (!NetSocket::ParseNumericAddress(o.joinHost, o.joinPort, false, &address) &&
          !NetSocket::ParseNumericAddress(o.joinHost, o.joinPort, true, &address)) {
        *error = "--join: '" + o.joinHost + "' is no numeric address (names are not looked up), got '" + value + "'";
        return false;
      }
    } else if (arg == "--net-port") {
      if (!takeValue()) return false;
      if (!ParsePort(value, &o.netPort)) {
        *error = "--net-port: expected a UDP port from 1 to 65535, got '" + value + "'";
        return false;
      }
    } else if (arg == "--net-name") {
      if (!takeValue()) return false;
      if (!IsPlayerName(value)) {
        *error = "--net-name: expected 1 to 16 printable ASCII characters, got '" + value + "'";
        return false;
      }
      o.netName = value;
    } else if (arg == "--players") {
      if (!takeValue()) return false;
      uint64_t players = 0;
      if (!ParseCount(value, &players) || players < 1 || players > 4) {
        *error = "--players: expected 1 to 4, got '" + value + "'";
        return false;
      }
      o.netPlayers = static_cast<int32_t>(players);
    } else if (arg == "--stage") {
      if (!takeValue()) return false;
      if (!ParseStage(value, &o.stageWorld, &o.stageNumber)) {
        *error = "--stage: expected WORLD-STAGE such as 1-1 (world 1 to 20, stage 1 to 9), got '" + value + "'";
        return false;
      }
    } else if (arg == "--bot") {
      if (!noValue()) return false;
      o.bot = true;
    } else if (arg == "--lobby") {
      if (!takeValue()) return false;
      if (value == "host") {
        o.lobby = stLaunchOptions::eLobbyRole::Host;
      } else if (value == "join") {
        o.lobby = stLaunchOptions::eLobbyRole::Join;
      } else {
        *error = "--lobby: expected host or join, got '" + value + "'";
        return false;
      }
    } else if (arg == "--desync-at") {
      if (!takeValue()) return false;
      uint64_t frame = 0;
      // "+5" means 5 frames after entry and "5" means frame 5. The plus sign is cut off before
      // ParseCount, which takes digits only.
      const bool afterEntry = !value.empty() && value[0] == '+';
      // Frame "0" is valid but "+0" is not. Since 0 can be a real choice, desyncGiven and not the
      // number tells that the switch was used.
      if (!ParseCount(value.substr(afterEntry ? 1 : 0), &frame) || frame > UINT32_MAX || (afterEntry && frame == 0)) {
        *error = "--desync-at: expected a frame number or +N (N > 0), got '" + value + "'";
        return false;
      }
      o.desyncAt = static_cast<uint32_t>(frame);
      o.desyncAfterEntry = afterEntry;
      o.desyncGiven = true;
    } else {
      *error = UnknownWord(arg);
      return false;
    }
  }
  // Has to wait until the loop is done: "--players 2 --stage 1-1 --host 5000" is valid, although
  // --host comes last.
  if (!CheckNetworkSwitches(o, error)) return false;
  if (o.settleNetwork && !o.headless) {
    *error = "--settle-network needs --headless (a window's player would see the screens stand still)";
    return false;
  }
  // Refused up front: a picture the run never reaches would only be missed at the end.
  for (const stScreenshotRequest& shot : o.screenshots) {
    // Frames count from 0, so --frames 100 runs 0 to 99 and a picture of frame 100 is refused.
    // Without --frames there is no limit to compare with.
    if (o.frames != 0 && shot.frame >= o.frames) {
      *error = "--screenshot: frame " + std::to_string(shot.frame) + " is never reached: --frames " +
               std::to_string(o.frames) + " runs frames 0 to " + std::to_string(o.frames - 1);
      return false;
    }
  }
  for (const stStateDumpRequest& dump : o.stateDumps) {
    if (o.frames != 0 && dump.frame >= o.frames) {
      *error = "--state-dump: frame " + std::to_string(dump.frame) + " is never reached: --frames " +
               std::to_string(o.frames) + " runs frames 0 to " + std::to_string(o.frames - 1);
      return false;
    }
  }
  // With a null out the call only checks the command line.
  if (out != nullptr) *out = o;
  return true;
}

// UnknownWord searches this text, so each switch line must keep its two leading spaces. In the raw
// string every line break and space is printed as it stands. The u8 prefix makes the elements
// char8_t from C++20 on, where this return would no longer compile by default.
const char* LaunchOptionsHelp() {
  return u8R"(Usage: kovelin [switches] [-pid ID] [-update]

Switches:
  --headless              Run without a window: a fake clock that runs as fast as the
                          program can, no window (pictures are kept in memory), and,
                          where present, the null audio sink and scripted input.
  --program-dir DIR       The folder with the game's data (data/, data2/, data.bin,
                          data2.bin). Default: the folder of the executable.
  --save-dir DIR          The folder for save data. Default: kovelin's folder under
                          $XDG_DATA_HOME (else ~/.local/share).
  --frames N              Stop cleanly after N frames (N >= 1), as if the window had
                          been closed. A message box shown while they run closes
                          itself once the frames left would have run.
  --input FILE            Per-frame held keys and pad buttons (scripted input), a text
                          file of at most 16 MiB.
  --screenshot N:FILE.png Write the picture of frame N to FILE.png. May be given more
                          than once; N must be below --frames.
  --state-hash FILE       Write the per-frame state hash to FILE, one line a frame:
                          the frame number and the hash.
  --state-dump N:FILE     Write the simulation state after frame N to FILE as text,
                          one line per actor in list order, to compare two runs.
                          May be given more than once.
  --seed N                The random seed (0 to 4294967295). A headless run always
                          starts from a fixed seed (20061 unless given); the window
                          seeds from the clock unless given.
  --skip-draws            Draw only one frame in twelve, as a machine that is always
                          late does; the game plays the same, frame for frame.
  --skip-talks            Every talk scene ends as soon as it begins (for scripted
                          runs recorded without talks).
  --settle-network        With --headless: the network screens hold a frame until a
                          running check or lobby request has ended, so a scripted run
                          meets each screen at the same frame every time (pictures).
  --help                  Show this text and exit.
  A switch's value may also be given as --switch=VALUE.

Network play without the lobby (one machine, a LAN, or addresses you can reach):
  --host PORT             Host a network game on UDP port PORT and go to the stage
                          select; joiners enter there.
  --join ADDR:PORT        Join the game hosted at ADDR (a numeric IPv4 address, or
                          [IPv6]:PORT) and UDP port PORT.
  --net-port PORT         A joiner's own UDP port (default: any free port).
  --net-name NAME         The name the others see (1 to 16 ASCII characters).
  --stage W-S             Host: start stage W-S (such as 1-1) once --players players
                          are in, and again after every return to the stage select.
  --players N             Host: the number of players (1 to 4) to wait for.
  --bot                   A simple stand-in plays this copy's player (it runs right
                          and jumps, and confirms its character).
  --desync-at N           For testing the desync check: nudge this copy's state after
                          lock-step frame N; a joiner's +N: N frames after it entered
                          play (the frame is named in the log).
  --lobby host|join       With --bot: the stand-in goes from the title through the
                          network screens and hosts a lobby room (named as in
                          NetSetting.ini) or joins the first joinable room listed;
                          --stage and --players work for a lobby host too.
  A headless network game runs at a fixed pace of 4 ms a frame, not as fast as it can.
  In network play the state hash lines and --state-dump count lock-step frames, which
  every copy numbers alike, and only frames this copy played are written.
  Frames count from 0 everywhere: --input, --screenshot, --state-dump and the state
  hash lines.

Arguments used by the updater hand-over:
  -pid ID                 Wait until the process ID has ended, then start.
  -update                 Accepted and ignored: the updater is replaced at every start.

A developer's switch, handled before anything starts:
  --pack-test FILE        Print the MessagePack data file FILE of the program folder
                          (with --program-dir DIR, of DIR) as text and exit; exit 1
                          when it is missing or damaged.

One copy runs per save folder: the lock file (kovelin.lock) lives in the save
folder, so a second copy on the same saves shows an error and exits with code 1,
while copies with their own --save-dir run side by side.
The log (kovelin-log.html, at most 1 MiB; the two before it are kept as
kovelin-log.1.html and kovelin-log.2.html) is written to the save folder; errors
are also printed on standard error.
Ctrl+C (SIGINT) and SIGTERM end the run as closing the window does; files written
by the run are closed whole.
Exit codes: 0 after a normal close, 1 when the program could not start (the
game's data, the save folder, a second copy, no display: the reason is printed),
2 for a bad switch, a word the program does not take, a bad input file or a
--stage that the world map does not have, 3 when a screenshot or the state hash
could not be written whole, or a screenshot's frame was never reached because
the run ended first (the frame and the reason are printed), 4 when the copies of
a headless network game went apart (the first differing frame and actor are
printed). A network game that cannot start (--host, --join) ends the run with
code 1, and so does a headless join that does not get into play (refused, given
up, or no answer from the host) and a display that goes away under the window
(the reason is printed).
)";
}

// Returns a reference to the shared record, so a later SetLaunchOptions also changes what an
// earlier caller sees through it.
const stLaunchOptions& GetLaunchOptions() { return g_options; }
void SetLaunchOptions(const stLaunchOptions& options) { g_options = options; }

// A headless run counts as fixed even without --seed; it then uses the default value of
// options.seed, so two runs start alike.
bool HasFixedSeed(const stLaunchOptions& options) { return options.headless || options.seedGiven; }

// Clock values come in as arguments, so the result depends on nothing but the inputs.
stRunSettings MakeRunSettings(const stLaunchOptions& options, const std::string& executableFolder,
                              uint32_t calendarSeconds, uint32_t tickMs) {
  stRunSettings settings;
  const bool fixed = HasFixedSeed(options);
  // The product wraps at 32 bits, which is well defined for unsigned numbers: 3000000000 seconds
  // times 2 ms gives 1705032704. The tick count makes two starts within the same second differ,
  // but a tick of 0 gives seed 0.
  settings.seed = fixed ? options.seed : calendarSeconds * tickMs;
  // Without a fixed seed this one uses the seconds alone, so it usually differs from
  // settings.seed; with a fixed seed both are equal.
  settings.visualSeed = fixed ? options.seed : calendarSeconds;
  settings.programFolder = options.programDir.empty() ? executableFolder : options.programDir;
  // Passed on as it is: an empty save folder gets no replacement here, unlike the program folder.
  settings.saveFolder = options.saveDir;
  settings.headless = options.headless;
  return settings;
}

}  // namespace Vesk
