// scripts/run.sh started three times at once, as a host and two joiners in separate terminals: one installs and
// builds, the others say that they wait for it and go on after it, one at a time; none builds while another does,
// and the game they start holds nothing that keeps the others from their builds. scripts/run.sh started while
// scripts/test.sh builds waits for the whole suite: no configure runs while ctest reads the folder. Stand-ins: copies
// of the scripts in a repository of the test's own, a setup.sh, a cmake and a ctest on PATH that record when they
// start and end, and a game that prints how it was started.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

void WriteScript(const fs::path& path, const std::string& text) {
  std::ofstream(path) << "#!/bin/sh\n" << text;
  fs::permissions(path, fs::perms::owner_all);
}

// `text` with each placeholder replaced by its value.
std::string Fill(std::string text, const std::map<std::string, std::string>& values) {
  for (const auto& [placeholder, value] : values) {
    for (size_t at; (at = text.find(placeholder)) != std::string::npos;) text.replace(at, placeholder.size(), value);
  }
  return text;
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A lock the stand-ins wait on (flock -s) until the test lets them through.
class CGate {
 public:
  explicit CGate(const fs::path& path) : fd_(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
    if (fd_ >= 0 && flock(fd_, LOCK_EX) != 0) Open();
  }
  ~CGate() { Open(); }
  CGate(const CGate&) = delete;
  CGate& operator=(const CGate&) = delete;
  bool Held() const { return fd_ >= 0; }
  void Open() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

class RunScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kv-run-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    repo_ = dir_ / "repo";
    fs::create_directories(repo_ / "scripts" / "lib");
    fs::create_directories(dir_ / "bin");
    for (const char* script : {"scripts/run.sh", "scripts/test.sh", "scripts/lib/jobs.sh", "scripts/lib/locks.sh"}) {
      fs::copy_file(fs::path(KV_SOURCE_DIR) / script, repo_ / script);
    }
    const std::map<std::string, std::string> paths = {
        {"@record@", (dir_ / "record").string()},
        {"@build_gate@", (dir_ / "build-gate").string()},
        {"@game_gate@", (dir_ / "game-gate").string()},
        {"@ctest_gate@", (dir_ / "ctest-gate").string()},
        {"@game@", (repo_ / "build" / "default" / "kovelin").string()},
    };
    // Each step says on descriptor 3 (the test's pipe) that it started and ended; its output goes to the log.
    const std::string start = R"(echo "$KV_TEST_RUN $step start" >>'@record@'
echo "started $step" >&3
echo "output of run $KV_TEST_RUN's $step"
)";
    const std::string end = R"(echo "$KV_TEST_RUN $step end" >>'@record@'
echo "ended $step" >&3
)";
    WriteScript(repo_ / "scripts" / "setup.sh", Fill("step=setup\n" + start + end, paths));
    // The build waits at the gate; the first one makes the game, which waits at its own gate.
    const std::string build = R"sh(if [ $step = build ]; then
  flock -s '@build_gate@' true
  if [ ! -e '@game@' ]; then
    mkdir -p "$(dirname '@game@')"
    printf '#!/bin/sh\nflock -s "%s" true\necho "game $*"\n' '@game_gate@' >'@game@'
    chmod +x '@game@'
  fi
fi
)sh";
    WriteScript(dir_ / "bin" / "cmake",
                Fill("case \"$1\" in --build) step=build ;; *) step=configure ;; esac\n" + start + build + end, paths));
    WriteScript(dir_ / "bin" / "ctest", Fill("step=ctest\n" + start + "flock -s '@ctest_gate@' true\n" + end, paths));
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_, repo_;
};

// Reads the runs' output line by line, each to `onLine`, until every run has ended. Past `timeout`, `onTimeout`
// lets everything through so that they end; false then.
bool ReadRuns(FILE* runs, std::chrono::seconds timeout, const std::function<void()>& onTimeout,
              const std::function<void(const std::string&)>& onLine) {
  bool timedOut = false;
  std::string pending;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    pollfd p{fileno(runs), POLLIN, 0};
    if (left <= 0 || poll(&p, 1, static_cast<int>(left)) == 0) {
      timedOut = true;
      onTimeout();
    }
    char chunk[4096];
    const ssize_t n = read(fileno(runs), chunk, sizeof chunk);
    if (n <= 0) break;
    pending.append(chunk, static_cast<size_t>(n));
    for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
      onLine(pending.substr(0, end));
    }
  }
  return !timedOut;
}

struct stRunOutput {
  std::vector<std::string> lines;  // without the run's number
  bool waited = false;
  bool built = false;
};

TEST_F(RunScriptTest, CopiesStartedTogetherBuildOneAfterTheOther) {
  CGate build(dir_ / "build-gate");  // the first build holds until every copy waits or builds
  CGate game(dir_ / "game-gate");    // every game holds until every build has ended
  ASSERT_TRUE(build.Held() && game.Held());
  std::string command = "cd '" + dir_.string() + "' && for i in 1 2 3; do { env PATH='" + (dir_ / "bin").string() +
                        "':\"$PATH\" KV_TEST_RUN=$i bash '" + (repo_ / "scripts" / "run.sh").string() +
                        "' --headless --run $i 2>&1 3>&1; echo \"exit $?\"; } | sed -u \"s/^/$i /\" & done; wait";
  FILE* runs = popen(command.c_str(), "r");
  ASSERT_NE(runs, nullptr);

  std::map<int, stRunOutput> out;
  int buildsEnded = 0;
  const bool inTime = ReadRuns(
      runs, std::chrono::seconds(120),
      [&] {
        build.Open();
        game.Open();
      },
      [&](const std::string& line) {
        const int run = std::atoi(line.c_str());
        stRunOutput& o = out[run];
        o.lines.push_back(line.substr(line.find(' ') + 1));
        const std::string& text = o.lines.back();
        if (text.find("; waiting for it to end") != std::string::npos) o.waited = true;
        if (text == "started build") o.built = true;
        if (text == "ended build") ++buildsEnded;
        int waitingOrBuilding = 0;
        for (const auto& kv : out) waitingOrBuilding += kv.second.waited || kv.second.built;
        if (waitingOrBuilding == 3) build.Open();
        if (buildsEnded == 3) game.Open();
      });
  const int status = pclose(runs);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  auto all = [&] {
    std::string text;
    for (const auto& kv : out) {
      for (const std::string& line : kv.second.lines) text += std::to_string(kv.first) + " " + line + "\n";
    }
    return text + "record:\n" + ReadText(dir_ / "record");
  };
  EXPECT_TRUE(inTime) << "the runs did not get through their builds in 2 minutes\n" << all();

  // The record in runs: each run's install and build whole, with no other run's step among them.
  std::istringstream record(ReadText(dir_ / "record"));
  std::vector<int> order;
  std::map<int, std::string> steps;
  int run = 0;
  std::string step, edge;
  while (record >> run >> step >> edge) {
    if (order.empty() || order.back() != run) order.push_back(run);
    steps[run] += step + " " + edge + ", ";
  }
  ASSERT_EQ(order.size(), 3u) << all();
  EXPECT_EQ(std::set<int>(order.begin(), order.end()).size(), 3u) << all();
  const std::string logPath = (repo_ / "build" / "run-build.log").string();
  for (int i : order) {
    SCOPED_TRACE("run " + std::to_string(i));
    EXPECT_EQ(steps[i], "setup start, setup end, configure start, configure end, build start, build end, ") << all();
    const std::vector<std::string>& lines = out[i].lines;
    ASSERT_GE(lines.size(), 2u) << all();
    EXPECT_EQ(lines[lines.size() - 2], "game --program-dir " + (repo_ / "build/default/generated/sample").string() +
                                           " --headless --run " + std::to_string(i))
        << all();
    EXPECT_EQ(lines.back(), "exit 0") << all();
    const bool first = i == order.front();
    EXPECT_EQ(out[i].waited, !first) << all();
    if (!first) {
      // Whom it waits for: the first run, which held the build until both others waited.
      const std::string said = "run.sh: another build holds " + (repo_ / "build/default").string() + " (process ";
      const std::string holder = "scripts/run.sh --headless --run " + std::to_string(order.front()) + ")); waiting";
      const std::vector<std::string>::const_iterator waited =
          std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(said, 0) == 0; });
      ASSERT_NE(waited, lines.end()) << all();
      EXPECT_NE(waited->find(holder), std::string::npos) << all();
      EXPECT_NE(std::find(waited, lines.end(), "run.sh: " + (repo_ / "build/default").string() + " is free, going on"),
                lines.end())
          << all();
    }
    const std::string building = "run.sh: building the game and its sample data (the first build takes about";
    const bool saidBuilding =
        std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(building, 0) == 0; });
    EXPECT_EQ(saidBuilding, first) << "only the first found no game built\n" << all();
  }
  // The log holds the last build's lines alone.
  const std::string log = ReadText(logPath);
  const std::string last = std::to_string(order.back());
  EXPECT_EQ(log, "output of run " + last + "'s configure\noutput of run " + last + "'s build\n");
}

// The suite started, and the game while the suite builds: the game's build waits for the suite's build and then for
// its tests; the suite runs whole and the game starts after it.
TEST_F(RunScriptTest, AGameStartedBesideTheSuiteWaitsForTheWholeSuite) {
  CGate build(dir_ / "build-gate");  // the suite's build holds until the game waits for it
  CGate tests(dir_ / "ctest-gate");  // the suite's ctest holds until the game waits for it
  CGate start(dir_ / "run-gate");    // the game starts once the suite builds
  ASSERT_TRUE(build.Held() && tests.Held() && start.Held());
  const std::string env = "env PATH='" + (dir_ / "bin").string() + "':\"$PATH\" KV_JOBS=2 KV_TEST_RUN=";
  const std::string command =
      "cd '" + dir_.string() + "' && { { " + env + "suite bash '" + (repo_ / "scripts/test.sh").string() +
      "' 2>&1 3>&1; echo \"exit $?\"; } | sed -u 's/^/suite /' & } && flock -s '" + (dir_ / "run-gate").string() +
      "' true && { { " + env + "game bash '" + (repo_ / "scripts/run.sh").string() +
      "' --headless --frames 1 2>&1 3>&1; echo \"exit $?\"; } | sed -u 's/^/game /' & } && wait";
  FILE* runs = popen(command.c_str(), "r");
  ASSERT_NE(runs, nullptr);

  std::map<std::string, std::vector<std::string>> out;
  const std::string folder = (repo_ / "build/default").string();
  const std::string waitsForBuild = "run.sh: another build holds " + folder + " (process ";
  const std::string waitsForTests = "run.sh: " + folder + " is being read by process ";
  bool saidTestsRead = false;
  const bool inTime = ReadRuns(
      runs, std::chrono::seconds(120),
      [&] {
        start.Open();
        build.Open();
        tests.Open();
      },
      [&](const std::string& line) {
        const size_t space = line.find(' ');
        const std::string who = line.substr(0, space);
        const std::string text = line.substr(space + 1);
        out[who].push_back(text);
        if (who == "suite" && text == "started build") start.Open();
        if (who == "game" && text.rfind(waitsForBuild, 0) == 0) build.Open();
        if (who == "game" && text.rfind(waitsForTests, 0) == 0) {
          saidTestsRead = text.find("/bin/ctest --preset default -j 2 --output-on-failure); waiting for it to end") !=
                          std::string::npos;
          tests.Open();
        }
        // Got in beside the tests (the fault): the record shows it, nothing is left to wait for.
        if (who == "game" && text == "started setup") tests.Open();
      });
  const int status = pclose(runs);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::string record = ReadText(dir_ / "record");
  auto all = [&] {
    std::string text;
    for (const auto& [who, lines] : out) {
      for (const std::string& line : lines) text += who + " " + line + "\n";
    }
    return text + "record:\n" + record;
  };
  EXPECT_TRUE(inTime) << all();
  EXPECT_TRUE(saidTestsRead) << "the game names the suite it waits for\n" << all();
  EXPECT_EQ(record,
            "suite setup start\nsuite setup end\nsuite configure start\nsuite configure end\nsuite build start\n"
            "suite build end\nsuite ctest start\nsuite ctest end\ngame setup start\ngame setup end\n"
            "game configure start\ngame configure end\ngame build start\ngame build end\n")
      << all();
  ASSERT_GE(out["suite"].size(), 1u) << all();
  EXPECT_EQ(out["suite"].back(), "exit 0") << all();
  ASSERT_GE(out["game"].size(), 2u) << all();
  EXPECT_EQ(out["game"][out["game"].size() - 2],
            "game --program-dir " + folder + "/generated/sample --headless --frames 1")
      << all();
  EXPECT_EQ(out["game"].back(), "exit 0") << all();
}

}  // namespace
