/*
 * Drives NetHttp::Get against servers started by the tests themselves, and tries the address rule
 * IsSecureAddress on its own. The request path tells the server how to behave: /text/ is followed
 * by the reply's bytes in hex, while other paths redirect, stall or send too much. The two
 * fixtures keep one server for their whole suite; the download test starts its own over a
 * temporary folder.
 */
#include "platform/net/HttpGet.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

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
  // In the first path, 31 32 0d 0a 31 33 spells "12", a line end and "13", so the body must come
  // back byte for byte with its line end unchanged.
  struct {
    const char* path;
    NetHttp::eGetError error;
    const char* body;
    const char* cause;  // how the cause begins; a failure always has one, a success never
  } cases[] = {
      {"/text/31320d0a3133", NetHttp::eGetError::None, "12\r\n13", ""},
      {"/agent", NetHttp::eGetError::None, NetHttp::kUserAgent, ""},
      {"/to-ok", NetHttp::eGetError::None, "12\n", ""},
      {"/missing", NetHttp::eGetError::Status, "", "the server answered with HTTP status 404"},
      {"/slow", NetHttp::eGetError::Timeout, "", "no answer in time: nothing arrived for 1500 ms"},
      {"/big", NetHttp::eGetError::TooLarge, "", "the answer is larger than 65536 bytes"},
      {"/to-ftp", NetHttp::eGetError::Redirect, "", ""},
      {"/to-file", NetHttp::eGetError::Redirect, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    NetHttp::stGetResult r = NetHttp::Get(server_->url(c.path));
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.body, c.body);
    EXPECT_EQ(r.cause.empty(), r.ok()) << r.cause;
    // rfind from position 0 is a starts-with test. An empty expected cause matches any text, so
    // the two redirect rows check only the error kind and that there is some cause on one line.
    EXPECT_EQ(r.cause.rfind(c.cause, 0), 0u) << r.cause;
    EXPECT_EQ(r.cause.find('\n'), std::string::npos) << r.cause;
  }
  EXPECT_EQ(NetHttp::Get(server_->url("/missing")).status, 404);
}

TEST_F(HttpGetTest, RefusesOtherSchemesAndClosedPorts) {
  EXPECT_EQ(NetHttp::Get("file:///etc/hostname").error, NetHttp::eGetError::BadUrl);
  EXPECT_EQ(NetHttp::Get("ftp://127.0.0.1/").error, NetHttp::eGetError::BadUrl);
  EXPECT_EQ(NetHttp::Get("").error, NetHttp::eGetError::BadUrl);
  // Port 1 on loopback is closed here: refused at once, not a hang.
  const NetHttp::stGetResult refused = NetHttp::Get("http://127.0.0.1:1/");
  EXPECT_EQ(refused.error, NetHttp::eGetError::Connect);
  EXPECT_EQ(refused.cause.rfind("no connection: ", 0), 0u) << refused.cause;
  EXPECT_NE(refused.cause.find("Connection refused"), std::string::npos) << refused.cause;
}

// Over plain http the host decides, and it has to be read exactly. A first number of 127 passes
// with other numbers after it, but 126 and 128 do not; localhost matches in any letter case. A
// name that merely begins like one of these is another host, and text before an @ is a user name,
// so the host is what follows it.
TEST(HttpSecureAddress, HttpsOrPlainHttpToThisMachineOnly) {
  struct {
    const char* url;
    bool accepted;
  } cases[] = {
      {"https://updates.example.com/list.txt", true},
      {"https://updates.example.com:8443/pkg/", true},
      {"https://203.0.113.5/list.txt", true},
      {"http://127.0.0.1:8080/list.txt", true},
      {"http://127.0.0.1/", true},
      {"http://127.200.3.4/", true},
      {"http://localhost:99/list.txt", true},
      {"http://LocalHost/", true},
      {"http://[::1]:8080/list.txt", true},
      {"http://updates.example.com/list.txt", false},
      {"http://10.0.0.1/", false},
      {"http://128.0.0.1/", false},
      {"http://126.255.255.255/", false},
      {"http://[::2]/", false},
      {"http://[::ffff:10.0.0.1]/", false},
      {"http://127.0.0.1.example.com/", false},
      {"http://localhost.example.com/", false},
      {"http://127.0.0.1@updates.example.com/", false},
      {"http://user:pw@updates.example.com/", false},
      {"ftp://127.0.0.1/list.txt", false},
      {"file:///etc/hostname", false},
      {"127.0.0.1/list.txt", false},
      {"//127.0.0.1/list.txt", false},
      {"http://example.com /", false},
      {"", false},
  };
  for (const auto& c : cases) {
    std::string why;
    EXPECT_EQ(NetHttp::IsSecureAddress(c.url, &why), c.accepted) << c.url;
    EXPECT_EQ(why.empty(), c.accepted) << c.url << ": " << why;
  }
}

// secureOnly: a refused address is never asked (not even through a proxy), and plain http to this machine
// goes straight to it and follows no redirect but to https.
TEST_F(HttpGetTest, SecureOnlyRefusesBeforeAskingAndGoesNowhereElse) {
  ASSERT_GT(server_->port(), 0);
  // Makes the test server the proxy for plain http. Names under .invalid are reserved never to
  // resolve, so the body "12" below can only have come through the proxy.
  setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(server_->port())).c_str(), 1);
  NetHttp::stGetOptions plain, secure;
  secure.secureOnly = true;
  const std::string away = "http://updates.example.invalid/text/3132";
  EXPECT_EQ(NetHttp::Get(away, plain).body, "12") << "the server answers as a proxy";
  // The proxy stands ready to answer this address, so the failure comes from the rule and not from
  // a missing route.
  EXPECT_EQ(NetHttp::Get(away, secure).error, NetHttp::eGetError::Insecure);
  NetHttp::stGetResult local = NetHttp::Get(server_->url("/text/3132"), secure);
  EXPECT_EQ(local.error, NetHttp::eGetError::None);
  EXPECT_EQ(local.body, "12");
  // A redirect anywhere but https is refused before any connection, and its target named.
  const NetHttp::stGetResult redirected = NetHttp::Get(server_->url("/to-ok"), secure);
  // The target lies on the same server, but it is plain http, and that is enough to refuse it. The
  // result's url names the refused target, not the address first asked.
  EXPECT_EQ(redirected.error, NetHttp::eGetError::Insecure);
  EXPECT_EQ(redirected.url, server_->url("/text/31320a"));
  const NetHttp::stGetResult offsite =
      NetHttp::Get(server_->url("/redirect/687474703a2f2f3139322e302e322e312f/x"), secure);  // http://192.0.2.1/x
  EXPECT_EQ(offsite.error, NetHttp::eGetError::Insecure) << "a connection tried would have failed otherwise";
  EXPECT_EQ(offsite.url, "http://192.0.2.1/x");
  EXPECT_EQ(NetHttp::Get(server_->url("/to-ftp"), secure).error, NetHttp::eGetError::Insecure);
  // The variable belongs to the whole process and would send later tests through this server. No
  // ASSERT stands between setenv and here, so a failed check still reaches this line.
  unsetenv("http_proxy");
}

// https against a server whose certificate only the test knows: refused unless that certificate is trusted,
// and even then a redirect down to http is refused.
class HttpsGetTest : public ::testing::Test {
 protected:
  // A step that fails returns with server_ still null, which the test then reports. folder_ is set
  // as soon as the folder exists, so teardown removes it even when openssl fails.
  static void SetUpTestSuite() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kv-tls-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return;
    folder_ = pattern;
    // The server is reached by IP number, which certificate checks look up in subjectAltName.
    // -nodes leaves the key without a passphrase that someone would have to type.
    const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
                                "-addext subjectAltName=IP:127.0.0.1 -keyout '" + folder_ + "/key.pem' -out '" +
                                folder_ + "/cert.pem' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return;
    server_ = std::make_unique<TestHttpServer>(folder_ + "/cert.pem", folder_ + "/key.pem");
  }
  static void TearDownTestSuite() {
    // The server goes before the certificate files it was given, and the error_code keeps a failed
    // removal from throwing.
    server_.reset();
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
  }
  static std::string folder_;
  static std::unique_ptr<TestHttpServer> server_;
};
std::string HttpsGetTest::folder_;
std::unique_ptr<TestHttpServer> HttpsGetTest::server_;

TEST_F(HttpsGetTest, CertificatesAreVerified) {
  ASSERT_TRUE(server_ && server_->port() > 0) << "openssl or the https server did not start";
  NetHttp::stGetResult untrusted = NetHttp::Get(server_->url("/text/3132"));
  EXPECT_FALSE(untrusted.ok());
  EXPECT_TRUE(untrusted.body.empty());
  EXPECT_EQ(untrusted.cause.rfind("the server's certificate is not trusted: ", 0), 0u) << untrusted.cause;

  NetHttp::stGetOptions trusted;
  // The certificate is self-signed, so it can serve as its own CA file.
  trusted.caFile = folder_ + "/cert.pem";
  NetHttp::stGetResult r = NetHttp::Get(server_->url("/text/3132"), trusted);
  EXPECT_EQ(r.error, NetHttp::eGetError::None);
  EXPECT_EQ(r.body, "12");
  // The error is Redirect and not Insecure because secureOnly is off here: going from https down
  // to http is refused even without it.
  EXPECT_EQ(NetHttp::Get(server_->url("/to-http"), trusted).error, NetHttp::eGetError::Redirect);
}

}  // namespace

// Downloads of files: progress reported as bytes arrive, a cancel from the callback stops a trickling
// transfer, and a body shorter than its announced length is a failure, not a success.
TEST(HttpGetFiles, ProgressCancelAndExactLength) {
  std::string pattern = (std::filesystem::temp_directory_path() / "kv-files-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path root = pattern;
  {
    std::FILE* f = std::fopen((root / "f.bin").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::string data(100000, 'x');
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
  }
  TestHttpServer server("", "", root.string());
  ASSERT_GT(server.port(), 0);

  NetHttp::stGetOptions o;
  // 1 << 20 is 1048576. The file's 100000 bytes would not fit under the 65536 at which /big is
  // refused with default options.
  o.maxBytes = 1 << 20;
  uint64_t lastReceived = 0, lastTotal = 0;
  o.progress = [&](uint64_t received, uint64_t total) {
    lastReceived = received;
    lastTotal = total;
    return true;
  };
  NetHttp::stGetResult r = NetHttp::Get(server.url("/files/f.bin"), o);
  EXPECT_EQ(r.error, NetHttp::eGetError::None);
  EXPECT_EQ(r.body.size(), 100000u);
  EXPECT_EQ(lastTotal, 100000u);
  EXPECT_EQ(lastReceived, 100000u);

  const NetHttp::stGetResult shortBody = NetHttp::Get(server.url("/short/f.bin"), o);
  EXPECT_EQ(shortBody.error, NetHttp::eGetError::Failed);
  EXPECT_FALSE(shortBody.cause.empty());
  EXPECT_EQ(NetHttp::Get(server.url("/files/none.bin"), o).error, NetHttp::eGetError::Status);

  // A byte every 100 ms: cancelled after the first bytes, long before the idle or total time-outs.
  int calls = 0;
  // The first two calls go on, and so does any call while nothing has arrived. Calls reporting 0,
  // 1 and 2 bytes would return true, true and false, and the false cancels.
  o.progress = [&](uint64_t received, uint64_t) { return ++calls < 3 || received == 0; };
  o.totalTimeoutMs = 600000;
  o.idleTimeoutMs = 600000;
  r = NetHttp::Get(server.url("/slowfiles/f.bin"), o);
  EXPECT_EQ(r.error, NetHttp::eGetError::Cancelled);
  // The bytes that had arrived before the cancel are not handed out.
  EXPECT_TRUE(r.body.empty());
  std::filesystem::remove_all(root);
}
