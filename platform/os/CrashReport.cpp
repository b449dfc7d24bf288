#include "platform/os/CrashReport.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace CrashReport {
namespace {

constexpr size_t kPathMax = 1024;
char g_folders[2][kPathMax];
long g_utcOffset = 0;  // seconds east of UTC, noted at Configure

// A fixed-size text buffer that never allocates and silently truncates.
struct Text {
  char* buf;
  size_t size;
  size_t len = 0;
  Text(char* b, size_t s) : buf(b), size(s) { if (size) buf[0] = '\0'; }
  void Put(const char* s) {
    while (*s && len + 1 < size) buf[len++] = *s++;
    if (size) buf[len] = '\0';
  }
  void Digits(uint64_t v, int width) {
    char tmp[24];
    int n = 0;
    do { tmp[n++] = static_cast<char>('0' + v % 10); v /= 10; } while (v && n < 24);
    while (n < width && n < 24) tmp[n++] = '0';
    char out[25];
    for (int i = 0; i < n; ++i) out[i] = tmp[n - 1 - i];
    out[n] = '\0';
    Put(out);
  }
  void Hex(uint64_t v) {
    char out[19] = "0x";
    int n = 2;
    bool started = false;
    for (int shift = 60; shift >= 0; shift -= 4) {
      const unsigned d = (v >> shift) & 0xF;
      if (d || started || shift == 0) { out[n++] = "0123456789abcdef"[d]; started = true; }
    }
    out[n] = '\0';
    Put(out);
  }
};

void AppendName(Text& t, const Moment& m, unsigned serial) {
  t.Digits(static_cast<uint64_t>(m.year < 0 ? 0 : m.year), 4); t.Put("_");
  t.Digits(static_cast<uint64_t>(m.month), 2); t.Put("_");
  t.Digits(static_cast<uint64_t>(m.day), 2); t.Put(" ");
  t.Digits(static_cast<uint64_t>(m.hour), 2); t.Put("_");
  t.Digits(static_cast<uint64_t>(m.minute), 2); t.Put("_");
  t.Digits(static_cast<uint64_t>(m.second), 2); t.Put("_");
  t.Digits(static_cast<uint64_t>(m.millisecond), 3);
  if (serial) { t.Put("-"); t.Digits(serial, 0); }
  t.Put(".crash");
}

void WriteAll(int fd, const char* data, size_t n) {
  while (n > 0) {
    const ssize_t w = write(fd, data, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += w;
    n -= static_cast<size_t>(w);
  }
}

void WriteStr(int fd, const char* s) { WriteAll(fd, s, strlen(s)); }

// Creates a new report file in `folder`; -1 when the folder takes no new file.
int CreateIn(const char* folder, const Moment& m, char* path, size_t pathSize) {
  if (!folder[0]) return -1;
  for (unsigned serial = 0; serial < 1000; ++serial) {
    char full[kPathMax + 64];
    Text t(full, sizeof full);
    t.Put(folder);
    if (t.len == 0 || full[t.len - 1] != '/') t.Put("/");
    AppendName(t, m, serial);
    const int fd = open(full, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
      if (path && pathSize) { Text p(path, pathSize); p.Put(full); }
      return fd;
    }
    if (errno == EINTR) { --serial; continue; }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

void CopyMaps(int fd) {
  const int in = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (in < 0) { WriteStr(fd, "(unreadable)\n"); return; }
  char buf[4096];
  for (;;) {
    const ssize_t n = read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    WriteAll(fd, buf, static_cast<size_t>(n));
  }
  close(in);
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void CivilFromDays(int64_t z, int* y, int* m, int* d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *y = static_cast<int>(yoe + era * 400 + (*m <= 2 ? 1 : 0));
}

const char* SignalName(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV (invalid memory access)";
    case SIGBUS: return "SIGBUS (bus error)";
    case SIGFPE: return "SIGFPE (arithmetic fault)";
    case SIGILL: return "SIGILL (illegal instruction)";
    case SIGABRT: return "SIGABRT (aborted)";
    default: return "signal";
  }
}

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

void OnSignal(int sig, siginfo_t* info, void*) {
  const int savedErrno = errno;
  char heading[160];
  Text t(heading, sizeof heading);
  t.Put("Signal ");
  t.Digits(static_cast<uint64_t>(sig), 0);
  t.Put(" ");
  t.Put(SignalName(sig));
  if (info && sig != SIGABRT) {
    t.Put(" at address ");
    t.Hex(reinterpret_cast<uintptr_t>(info->si_addr));
  }
  Write(heading, nullptr, 0);
  errno = savedErrno;
  // The default action: a core where enabled, and the exit status a crash should have.
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace

std::string FileName(const Moment& moment, unsigned serial) {
  char buf[128];
  Text t(buf, sizeof buf);
  AppendName(t, moment, serial);
  return buf;
}

void Configure(const std::string& firstFolder, const std::string& secondFolder) {
  const std::string* folders[2] = {&firstFolder, &secondFolder};
  for (int i = 0; i < 2; ++i) {
    // A folder too long for the crash-time buffer is dropped rather than cut to another folder's name.
    const std::string& f = *folders[i];
    if (f.size() < kPathMax) memcpy(g_folders[i], f.c_str(), f.size() + 1);
    else g_folders[i][0] = '\0';
  }
  tzset();
  const time_t now = time(nullptr);
  struct tm local;
  if (localtime_r(&now, &local)) g_utcOffset = local.tm_gmtoff;
  // The first backtrace loads the unwinder (and allocates); do it now, not in a crash.
  void* frames[4];
  backtrace(frames, 4);
  UseAlternateStack();
}

namespace {
// The stacks handed to the system stay for the life of the process; listed here so that they stay reachable
// (a leak checker sees the system's reference as none).
constexpr int kMaxAlternateStacks = 256;
void* g_alternateStacks[kMaxAlternateStacks];
std::atomic<int> g_alternateStackCount{0};
}  // namespace

bool UseAlternateStack() {
  stack_t current{};
  if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE) && current.ss_sp) return true;
  const int slot = g_alternateStackCount.fetch_add(1);
  if (slot >= kMaxAlternateStacks) return false;
  const size_t size = 64 * 1024 + static_cast<size_t>(sysconf(_SC_SIGSTKSZ) > 0 ? sysconf(_SC_SIGSTKSZ) : 0);
  void* mem = malloc(size);
  if (!mem) return false;
  g_alternateStacks[slot] = mem;
  stack_t ss{};
  ss.ss_sp = mem;
  ss.ss_size = size;
  return sigaltstack(&ss, nullptr) == 0;
}

bool InstallSignalHandlers() {
  bool ok = true;
  for (int sig : kSignals) {
    struct sigaction sa{};
    sa.sa_sigaction = OnSignal;
    // No reset on entry: a second thread crashing meanwhile writes its own report instead of ending
    // the process under the first one's pen. A fault inside the handler hits a blocked signal, which
    // the system answers with the default action, so the handler never runs into itself.
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (int blocked : kSignals) sigaddset(&sa.sa_mask, blocked);
    if (sigaction(sig, &sa, nullptr) != 0) ok = false;
  }
  return ok;
}

Moment Now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  const int64_t secs = static_cast<int64_t>(ts.tv_sec) + g_utcOffset;
  int64_t days = secs / 86400;
  int64_t rem = secs % 86400;
  if (rem < 0) { rem += 86400; --days; }
  Moment m{};
  CivilFromDays(days, &m.year, &m.month, &m.day);
  m.hour = static_cast<int>(rem / 3600);
  m.minute = static_cast<int>(rem / 60 % 60);
  m.second = static_cast<int>(rem % 60);
  m.millisecond = static_cast<int>(ts.tv_nsec / 1000000);
  return m;
}

bool Write(const char* heading, char* path, size_t pathSize) { return WriteAt(Now(), heading, path, pathSize); }

bool WriteAt(const Moment& moment, const char* heading, char* path, size_t pathSize) {
  int fd = CreateIn(g_folders[0], moment, path, pathSize);
  if (fd < 0) fd = CreateIn(g_folders[1], moment, path, pathSize);
  if (fd < 0) return false;
  WriteStr(fd, "Crash report\n");
  WriteStr(fd, heading ? heading : "");
  WriteStr(fd, "\nProcess ");
  char num[32];
  Text t(num, sizeof num);
  t.Digits(static_cast<uint64_t>(getpid()), 0);
  WriteStr(fd, num);
  WriteStr(fd, "\n\nStack:\n");
  void* frames[128];
  const int n = backtrace(frames, 128);
  backtrace_symbols_fd(frames, n, fd);
  WriteStr(fd, "\nMemory map:\n");
  CopyMaps(fd);
  fsync(fd);
  close(fd);
  return true;
}

}  // namespace CrashReport
