#include "platform/net/HttpGet.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/TestHttpServer.h"

namespace {

class HttpGetTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = std::make_unique<TestHttpServer>(); }
  static void TearDownTestSuite() { server_.reset(); }
  static std::unique_ptr<TestHttpServer> server_;
};
std::unique_ptr<TestHttpServer> HttpGetTest::server_;

TEST_F(HttpGetTest, RepliesAndFailures) {
  ASSERT_GT(server_->port(), 0);
  struct {
    const char* path;
    NetHttp::eGetError error;
    const char* body;
  } cases[] = {
      {"/text/31320d0a3133", NetHttp::eGetError::None, "12\r\n13"},
      {"/agent", NetHttp::eGetError::None, NetHttp::kUserAgent},
      {"/to-ok", NetHttp::eGetError::None, "12\n"},
      {"/missing", NetHttp::eGetError::Status, ""},
      {"/slow", NetHttp::eGetError::Timeout, ""},
      {"/big", NetHttp::eGetError::TooLarge, ""},
      {"/to-ftp", NetHttp::eGetError::Redirect, ""},
      {"/to-file", NetHttp::eGetError::Redirect, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    NetHttp::stGetResult r = NetHttp::Get(server_->url(c.path));
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.body, c.body);
  }
  EXPECT_EQ(NetHttp::Get(server_->url("/missing")).status, 404);
}

TEST_F(HttpGetTest, RefusesOtherSchemesAndClosedPorts) {
  EXPECT_EQ(NetHttp::Get("file:///etc/hostname").error, NetHttp::eGetError::BadUrl);
  EXPECT_EQ(NetHttp::Get("ftp://127.0.0.1/").error, NetHttp::eGetError::BadUrl);
  EXPECT_EQ(NetHttp::Get("").error, NetHttp::eGetError::BadUrl);
  // Port 1 on loopback is closed here: refused at once, not a hang.
  EXPECT_EQ(NetHttp::Get("http://127.0.0.1:1/").error, NetHttp::eGetError::Connect);
}

}  // namespace
