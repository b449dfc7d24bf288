// netimpair: an IPv4 forwarder between TUN devices that loses, duplicates, reorders, delays and damages
// packets, for test labs on kernels without queueing disciplines (scripts/netlab.sh runs it).
//
//   netimpair --dev NAME=ADDRESS[/BITS]... [--loss P] [--duplicate P] [--reorder P] [--reorder-hold-ms MS]
//             [--delay-ms MS] [--corrupt P] [--corrupt-offset N] [--corrupt-cut P] [--corrupt-frame P]
//             [--corrupt-frame-limit N] [--corrupt-from ADDRESS[/BITS]] [--seed S] [--pid-file PATH]
//
// Makes one TUN device per --dev (down, no address: the caller moves it into a namespace and addresses it; the
// device stays this process's, wherever it goes, and vanishes when the process ends). A packet read from any
// device goes to the device whose ADDRESS/BITS (default /32) holds its destination; others are dropped.
// P is a percentage (0-100, "%" allowed). A reordered packet is held until the next packet to its device has
// left, or for --reorder-hold-ms (default 50); --delay-ms (default 0) delays every packet. --corrupt sends P percent
// of the UDP datagrams from --corrupt-from (default: any address) twice, the second copy with 1 to 3 bits of its
// payload flipped from byte --corrupt-offset N on (default 0), or in its first byte when the payload is no longer
// than N; --corrupt-cut cuts P percent of those copies to N bytes first. Their checksums are mended, so the damaged
// copies reach the programs. --corrupt-frame sends P percent of the datagrams from --corrupt-from that carry a
// game frame-data message (system message 9) twice, the first copy with one bit of that message's frame number
// flipped, at most --corrupt-frame-limit N times (default 0: no limit). One --seed (default 1)
// makes the same decisions for the same packets in the same order. The pid file is written once every device
// exists.
// SIGTERM or SIGINT ends it; it then prints its counts on one line to stderr. Bad arguments: exit 2.
#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/netimpair/CNetImpairer.h"

namespace {

using NetImpair::CNetImpairer;

// Packets in flight at once: 8 MiB of buffers, far above what a delay of a second holds at the game's rates.
constexpr size_t kSlots = 4096;
// Packets read from one device before the others get their turn.
constexpr int kReadBatch = 64;
constexpr unsigned long kMaxMs = 60000;
// Bytes into a UDP payload: no datagram of the lab's 1500-byte MTU has more.
constexpr unsigned long kMaxOffset = 1500;

struct stDevice {
  std::string name;
  uint32_t address = 0;
  int prefixLength = 32;
  int fd = -1;
};

struct stOptions {
  std::vector<stDevice> devices;
  NetImpair::stImpairConfig config;
  std::string pidFile;
};

constexpr const char* kUsage =
    "usage: netimpair --dev NAME=ADDRESS[/BITS]... [--loss P] [--duplicate P] [--reorder P]\n"
    "                 [--reorder-hold-ms MS] [--delay-ms MS] [--corrupt P] [--corrupt-offset N]\n"
    "                 [--corrupt-cut P] [--corrupt-frame P] [--corrupt-frame-limit N]\n"
    "                 [--corrupt-from ADDRESS[/BITS]] [--seed S] [--pid-file PATH]\n"
    "  --corrupt P            P percent of the UDP datagrams are followed by a copy with 1 to 3 bits flipped\n"
    "                         from byte --corrupt-offset N of the payload on (its first byte when it is no longer);\n"
    "                         --corrupt-cut P cuts that share of the copies to N bytes first\n"
    "  --corrupt-frame P      P percent of the datagrams with a game frame-data message are preceded by a copy\n"
    "                         with one bit of its frame number flipped; --corrupt-frame-limit N: N copies at most\n"
    "  --corrupt-from A[/B]   only datagrams from that source are damaged (checksums are mended either way)\n";

[[noreturn]] void Usage(const std::string& why) {
  std::fprintf(stderr, "netimpair: %s\n%s", why.c_str(), kUsage);
  std::exit(2);
}

bool ParsePercent(const char* text, double* out) {
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text, &end);
  if (end == text || errno != 0) return false;
  if (*end == '%') ++end;
  if (*end != '\0' || !(v >= 0 && v <= 100)) return false;
  *out = v;
  return true;
}

bool ParseUnsigned(const char* text, unsigned long long max, unsigned long long* out) {
  if (*text < '0' || *text > '9') return false;  // strtoull takes signs and spaces
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(text, &end, 10);
  if (*end != '\0' || errno != 0 || v > max) return false;
  *out = v;
  return true;
}

bool ParseDevice(const std::string& text, stDevice* out) {
  const size_t eq = text.find('=');
  if (eq == std::string::npos || eq == 0 || eq >= IFNAMSIZ) return false;
  out->name = text.substr(0, eq);
  std::string address = text.substr(eq + 1);
  const size_t slash = address.find('/');
  if (slash != std::string::npos) {
    unsigned long long bits = 0;
    if (!ParseUnsigned(address.c_str() + slash + 1, 32, &bits)) return false;
    out->prefixLength = static_cast<int>(bits);
    address.resize(slash);
  }
  in_addr a{};
  if (inet_pton(AF_INET, address.c_str(), &a) != 1) return false;
  out->address = ntohl(a.s_addr);
  return out->name.find_first_of("/ \t\n") == std::string::npos;
}

stOptions ParseArguments(int argc, char** argv) {
  stOptions o;
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    if (flag == "--help" || flag == "-h") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    }
    static const char* const kFlags[] = {
        "--dev",      "--loss",    "--duplicate",      "--reorder",     "--reorder-hold-ms",
        "--delay-ms", "--corrupt", "--corrupt-offset", "--corrupt-cut", "--corrupt-from",
        "--seed",     "--pid-file", "--corrupt-frame", "--corrupt-frame-limit"};
    bool known = false;
    for (const char* f : kFlags) known = known || flag == f;
    if (!known) Usage("unknown option " + flag);
    if (i + 1 >= argc) Usage(flag + " needs a value");
    const char* value = argv[++i];
    unsigned long long n = 0;
    bool ok = true;
    if (flag == "--dev") {
      stDevice d;
      ok = ParseDevice(value, &d);
      for (const stDevice& other : o.devices) ok = ok && other.name != d.name;
      o.devices.push_back(d);
    } else if (flag == "--loss") {
      ok = ParsePercent(value, &o.config.lossPercent);
    } else if (flag == "--duplicate") {
      ok = ParsePercent(value, &o.config.duplicatePercent);
    } else if (flag == "--reorder") {
      ok = ParsePercent(value, &o.config.reorderPercent);
    } else if (flag == "--reorder-hold-ms") {
      ok = ParseUnsigned(value, kMaxMs, &n);
      o.config.reorderHoldMs = static_cast<uint32_t>(n);
    } else if (flag == "--delay-ms") {
      ok = ParseUnsigned(value, kMaxMs, &n);
      o.config.delayMs = static_cast<uint32_t>(n);
    } else if (flag == "--corrupt") {
      ok = ParsePercent(value, &o.config.corruptPercent);
    } else if (flag == "--corrupt-offset") {
      ok = ParseUnsigned(value, kMaxOffset, &n);
      o.config.corruptOffset = static_cast<uint32_t>(n);
    } else if (flag == "--corrupt-cut") {
      ok = ParsePercent(value, &o.config.corruptCutPercent);
    } else if (flag == "--corrupt-frame") {
      ok = ParsePercent(value, &o.config.corruptFramePercent);
    } else if (flag == "--corrupt-frame-limit") {
      ok = ParseUnsigned(value, UINT64_MAX, &n);
      o.config.corruptFrameLimit = n;
    } else if (flag == "--corrupt-from") {
      stDevice source;  // the same ADDRESS[/BITS] form as a device's
      ok = ParseDevice("from=" + std::string(value), &source);
      o.config.corruptSource = source.address;
      o.config.corruptSourcePrefix = source.prefixLength;
    } else if (flag == "--seed") {
      ok = ParseUnsigned(value, UINT64_MAX, &n);
      o.config.seed = n;
    } else if (flag == "--pid-file") {
      o.pidFile = value;
      ok = !o.pidFile.empty();
    }
    if (!ok) Usage("bad value for " + flag + ": " + value);
  }
  if (o.devices.empty()) Usage("no --dev given");
  return o;
}

uint64_t NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1000u + static_cast<uint64_t>(t.tv_nsec) / 1000000u;
}

int OpenTun(const std::string& name) {
  const int fd = open("/dev/net/tun", O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  ifreq ifr{};
  ifr.ifr_flags = IFF_TUN | IFF_NO_PI;
  std::memcpy(ifr.ifr_name, name.c_str(), name.size());
  if (ioctl(fd, TUNSETIFF, &ifr) < 0) {
    const int e = errno;
    close(fd);
    errno = e;
    return -1;
  }
  return fd;
}

bool WritePidFile(const std::string& path) {
  // Written whole and renamed into place: whoever waits for it never reads half a number.
  const std::string temp = path + ".tmp";
  FILE* f = std::fopen(temp.c_str(), "w");
  if (f == nullptr) return false;
  const bool written = std::fprintf(f, "%d\n", static_cast<int>(getpid())) > 0;
  if (std::fclose(f) != 0 || !written || std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

class CTunSink : public NetImpair::IPacketSink {
 public:
  explicit CTunSink(const std::vector<stDevice>& devices) : devices_(devices) {}
  bool Send(size_t device, const uint8_t* data, size_t length) override {
    const int fd = devices_[device].fd;
    if (fd < 0) return false;
    ssize_t n;
    do {
      n = write(fd, data, length);
    } while (n < 0 && errno == EINTR);
    return n == static_cast<ssize_t>(length);
  }

 private:
  const std::vector<stDevice>& devices_;
};

}  // namespace

int main(int argc, char** argv) {
  stOptions options = ParseArguments(argc, argv);
  // It outlives whoever started it: a pipe of theirs held open here would never reach its end.
  close_range(3, ~0u, 0);

  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
  const int signalFd = signalfd(-1, &stopSignals, SFD_NONBLOCK | SFD_CLOEXEC);
  if (signalFd < 0) {
    std::fprintf(stderr, "netimpair: signalfd: %s\n", std::strerror(errno));
    return 1;
  }

  CNetImpairer impairer(options.config, kSlots);
  for (stDevice& d : options.devices) {
    d.fd = OpenTun(d.name);
    if (d.fd < 0) {
      std::fprintf(stderr, "netimpair: cannot make TUN device %s: %s\n", d.name.c_str(), std::strerror(errno));
      return 1;
    }
    impairer.AddDevice(d.address, d.prefixLength);
  }
  if (!options.pidFile.empty() && !WritePidFile(options.pidFile)) {
    std::fprintf(stderr, "netimpair: cannot write %s: %s\n", options.pidFile.c_str(), std::strerror(errno));
    return 1;
  }

  const size_t n = options.devices.size();
  std::vector<pollfd> fds(n + 1);
  for (size_t i = 0; i < n; ++i) fds[i] = pollfd{options.devices[i].fd, POLLIN, 0};
  fds[n] = pollfd{signalFd, POLLIN, 0};
  CTunSink sink(options.devices);
  size_t open = n;
  bool stop = false;
  while (!stop && open > 0) {
    impairer.Flush(NowMs(), sink);
    const int64_t wait = impairer.WaitMs(NowMs());
    if (poll(fds.data(), fds.size(), wait < 0 ? -1 : static_cast<int>(wait)) < 0) {
      if (errno == EINTR) continue;
      std::fprintf(stderr, "netimpair: poll: %s\n", std::strerror(errno));
      return 1;
    }
    stop = fds[n].revents != 0;
    for (size_t i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      bool gone = (fds[i].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
      for (int r = 0; r < kReadBatch && !gone; ++r) {
        const ssize_t got = read(fds[i].fd, impairer.ReadBuffer(), CNetImpairer::kSlotBytes);
        if (got < 0) {
          if (errno == EAGAIN || errno == EINTR) break;
          gone = true;
          break;
        }
        impairer.Receive(static_cast<size_t>(got), NowMs());
      }
      if (gone) {
        // The device was deleted (its namespace went away): the others go on, and packets for it are lost.
        std::fprintf(stderr, "netimpair: device %s is gone\n", options.devices[i].name.c_str());
        close(options.devices[i].fd);
        options.devices[i].fd = -1;
        fds[i].fd = -1;
        --open;
      }
    }
  }

  const NetImpair::stImpairCounts& c = impairer.Counts();
  std::fprintf(
      stderr,
      "netimpair: received %" PRIu64 " forwarded %" PRIu64 " dropped %" PRIu64 " duplicated %" PRIu64
      " reordered %" PRIu64 " unroutable %" PRIu64 " overflowed %" PRIu64 " damaged %" PRIu64 " cut %" PRIu64
      " frame-damaged %" PRIu64 "\n",
      c.received, c.forwarded, c.dropped, c.duplicated, c.reordered, c.unroutable, c.overflowed, c.damaged, c.cut,
      c.frameDamaged);
  if (!options.pidFile.empty()) std::remove(options.pidFile.c_str());
  return 0;
}
