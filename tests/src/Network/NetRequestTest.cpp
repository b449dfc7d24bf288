// The job base and the request helpers: starting and polling jobs, URL texts, reply reading, and the GET
// itself against the lobby stand-in.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sstream>
#include <thread>

#include "src/Network/CThreadProcess.h"
#include "src/Network/NetRequest.h"
#include "src/shell/Exception.h"
#include "tests/src/Network/LobbyStandIn.h"

namespace Network {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// A job whose Run waits until the test opens its gate.
class CGateJob : public CThreadProcess {
 public:
  ~CGateJob() override {
    // The gate opens before the join, because a run still waiting in Run would never end and Join
    // would block forever. Both happen in this body, while lock_ and wake_, which Run uses, still
    // exist.
    Open();
    Join();
  }
  void Open() {
    std::lock_guard<std::mutex> lock(lock_);
    open_ = true;
    wake_.notify_all();
  }
  // Makes the next run wait again; once opened, the gate stays open and a later run would pass
  // straight through.
  void Close() {
    std::lock_guard<std::mutex> lock(lock_);
    open_ = false;
  }
  std::atomic<int> prepares{0};
  std::atomic<int> runs{0};
  std::atomic<int> result{0};

 protected:
  void Prepare() override {
    ++prepares;
    // A 42 left by the run before must not be taken for the end of the new one.
    result = 0;
  }
  void Run() override {
    // Counted before the wait, so a test that sees the count rise knows the thread has entered
    // Run.
    ++runs;
    std::unique_lock<std::mutex> lock(lock_);
    wake_.wait(lock, [this] { return open_; });
    // Stored before Run returns, so 42 can be read while the job still counts as running.
    result = 42;
  }

 private:
  std::mutex lock_;
  std::condition_variable wake_;
  bool open_ = false;
};

TEST(CThreadProcess, StartPollAndRestart) {
  CGateJob job;
  EXPECT_TRUE(job.IsFinished());  // never started

  ASSERT_TRUE(job.Start());
  while (job.runs.load() == 0) std::this_thread::yield();
  // The gate is still closed, so the run cannot have ended, however slowly the test thread gets
  // here.
  EXPECT_FALSE(job.IsFinished());
  EXPECT_FALSE(job.Start());  // still running: no Prepare, results untouched
  EXPECT_EQ(job.prepares.load(), 1);
  job.Open();
  ASSERT_TRUE(WaitFinished(job, seconds(5)));
  EXPECT_EQ(job.result.load(), 42);
  EXPECT_TRUE(job.IsFinished());

  // A run that ended without anyone polling IsFinished: Start reclaims it and runs again.
  job.Close();
  ASSERT_TRUE(job.Start());
  job.Open();
  const auto end = std::chrono::steady_clock::now() + seconds(5);
  while (job.result.load() != 42 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(milliseconds(1));
  bool started = false;
  // Seeing 42 does not prove that the run is over, so Start may still refuse for a moment; it is
  // tried again each millisecond until the deadline shared with the loop above.
  while (!started && std::chrono::steady_clock::now() < end) {
    started = job.Start();
    if (!started) std::this_thread::sleep_for(milliseconds(1));
  }
  EXPECT_TRUE(started);
  // Three successful starts give three prepares: the refused tries in the loop add none.
  EXPECT_EQ(job.prepares.load(), 3);
  ASSERT_TRUE(WaitFinished(job, seconds(5)));
  EXPECT_EQ(job.runs.load(), 3);
}

TEST(NetRequestText, UrlEncode) {
  const struct {
    std::u16string in;
    const char* out;
  } cases[] = {
      {u"a b", "a%20b"},
      {u"~-._", "~-._"},
      {u"\u00E9", "%C3%A9"},
      {u"\t", "%09"},
      {u"AZaz09", "AZaz09"},
      {u"&=?/%+", "%26%3D%3F%2F%25%2B"},
      {u"ルーム", "%E3%83%AB%E3%83%BC%E3%83%A0"},
      {std::u16string(u"ab\0cd", 5), "ab"},
      {u"", ""},
  };
  // Escapes are made per UTF-8 byte, so the single character U+00E9 becomes %C3%A9. A NUL ends the
  // text: of the five characters in ab\0cd only ab is left.
  for (const auto& c : cases) EXPECT_EQ(UrlEncode(c.in), c.out) << c.out;
}

TEST(NetRequestText, PortToText) {
  EXPECT_EQ(PortToText(0), "");
  EXPECT_EQ(PortToText(10000), "10000");
  EXPECT_EQ(PortToText(65535), "65535");
}

TEST(NetRequestText, ReadReplyLineThrowsEndAtTheEnd) {
  std::istringstream in("a\n\nlast");
  EXPECT_EQ(ReadReplyLine(in), "a");
  // An empty line is a reply line like the others; only a read past the last one throws.
  EXPECT_EQ(ReadReplyLine(in), "");
  EXPECT_EQ(ReadReplyLine(in), "last");
  try {
    ReadReplyLine(in);
    FAIL() << "no throw at the end";
  } catch (const char* what) {
    EXPECT_STREQ(what, "end");
  }
  std::istringstream empty("");
  EXPECT_THROW(ReadReplyLine(empty), const char*);
}

TEST(NetRequestText, OneLineReplies) {
  // `cut` drops the line ending: 12345\r\n gives 12345 with it and keeps both characters without
  // it. The \0008 case is a NUL followed by the digit 8, and the text stops at the NUL.
  const struct {
    std::string body;
    bool cut;
    bool answer;
    const char* text;
    int64_t number;
  } cases[] = {
      {"", true, false, "", 0},
      {"12345\r\n", true, true, "12345", 12345},
      {"12345\r\n", false, true, "12345\r\n", 12345},
      {"\xEF\xBB\xBF-3\n", true, true, "-3", -3},
      {std::string("7\0008", 3), false, true, "7", 7},
      {"abc", true, true, "abc", 0},
      {" +12x", true, true, " +12x", 12},
      {"99999999999999999999", true, true, "99999999999999999999", INT64_MAX},
      {"-99999999999999999999", true, true, "-99999999999999999999", INT64_MIN},
  };
  for (const auto& c : cases) {
    // Preset so that the empty body, which returns false, is also seen to clear the output.
    std::string text = "stale";
    EXPECT_EQ(ReplyText(std::vector<uint8_t>(c.body.begin(), c.body.end()), c.cut, &text), c.answer) << c.body;
    EXPECT_EQ(text, c.text);
    // Leading blanks and a sign are accepted and reading stops at the first non-digit, so " +12x"
    // gives 12. Text without a number gives 0, and values beyond 64 bits stop at the nearest
    // limit.
    EXPECT_EQ(ReadLeadingNumber(text), c.number) << c.body;
  }
}

TEST(NetRequestHttp, StatusBodiesAndLengths) {
  LobbyStandIn server;
  ASSERT_GT(server.port(), 0);

  const std::string missing = server.base() + "/nowhere?password=x";
  try {
    RequestJobHttpGet(missing);
    FAIL() << "a 404 passed";
  } catch (const Exception& e) {
    EXPECT_EQ(e.code, Exception::kHttpRequestFailed);
    // The exception carries the whole URL, query included.
    EXPECT_EQ(e.message, OemToWideString(missing));
  }

  server.Script("get_room.php", "");
  // An empty body with a good status is a valid reply, not a failure.
  EXPECT_TRUE(RequestJobHttpGet(server.base() + "/kovelin/room/get_room.php").empty());

  const std::vector<uint8_t> whole = RequestJobHttpGet(server.base() + "/__nolength?bytes=30000");
  EXPECT_EQ(whole.size(), 30000u);
  EXPECT_EQ(whole.back(), 'x');

  // Past the jobs' cap the reply is refused, not cut.
  EXPECT_THROW(RequestJobHttpGet(server.base() + "/__nolength?bytes=" + std::to_string(kJobReplyLimit + 1)), Exception);
  // The limit itself is still allowed: exactly kJobReplyLimit bytes pass, one more throws.
  EXPECT_EQ(RequestJobHttpGet(server.base() + "/__nolength?bytes=" + std::to_string(kJobReplyLimit)).size(),
            kJobReplyLimit);

  // Nothing listening: a failure after the retries, not a hang.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(RequestJobHttpGet("http://127.0.0.1:1/"), Exception);
  EXPECT_LT(std::chrono::steady_clock::now() - start, seconds(10));
}

}  // namespace
}  // namespace Network
