// The publisher's side for real: a kuvo-pack folder served by nginx (gzip,
// ETags, keep-alive) on 127.0.0.1, and the game updating from it.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "E2eFiles.h"
#include "RunProcess.h"

namespace fs = std::filesystem;
// Runs a real nginx from a temporary folder and checks it twice: over a raw socket, for its
// headers and kept-alive connection, and through the game's own update. The fixture publishes a
// server folder, fills in the nginx configuration, starts the process and waits until its port
// answers, so a test body begins with a live server. The update test then compares the stored
// files with the published ones and counts requests in nginx's access log. On the way out nginx is
// stopped before the folder it logs to is removed.
extern char** environ;

namespace {

const char* kNginx = "/usr/sbin/nginx";

// Binding to port 0 makes the kernel choose an unused port, which getsockname then reads back. The
// socket is closed before returning because nginx has to bind that same port itself.
int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  ::close(fd);
  return ntohs(a.sin_port);
}

// Returns a connected descriptor that the caller must close, or -1 when nothing accepts, which
// SetUp takes as "not ready yet".
int Connect(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
  ::close(fd);
  return -1;
}

// One response's head off a kept-alive connection, its body (sized or chunked) consumed.
std::string ReadResponse(int fd, std::string& pending) {
  // Adds one piece of input to pending. It returns false on an error, a closed connection or five
  // silent seconds, so a server that stops answering gives an empty head instead of a hanging
  // test.
  auto fill = [&] {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 5000) <= 0) return false;
    char buf[4096];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    pending.append(buf, static_cast<size_t>(n));
    return true;
  };
  size_t end;
  while ((end = pending.find("\r\n\r\n")) == std::string::npos)
    if (!fill()) return {};
  std::string head = pending.substr(0, end + 4);
  if (head.find("Transfer-Encoding: chunked") != std::string::npos) {
    size_t last;
    // The search starts at the blank line that ends the head, so an empty body, whose "0" chunk
    // follows that line directly, is found too. The end mark is 7 bytes long, hence the erase up
    // to last + 7.
    while ((last = pending.find("\r\n0\r\n\r\n", end)) == std::string::npos)
      if (!fill()) return {};
    pending.erase(0, last + 7);
    return head;
  }
  std::smatch m;
  static const std::regex length("Content-Length: ([0-9]+)", std::regex::icase);
  // Without a length the body counts as empty, which suits a 304. With the blank line at 196 and a
  // length of 10, the response is complete at 196 + 4 + 10 = 210 bytes.
  const size_t body = std::regex_search(head, m, length) ? std::stoul(m[1]) : 0;
  while (pending.size() < end + 4 + body)
    if (!fill()) return {};
  // Bytes past this response stay in pending for the next call, so one connection must keep using
  // the same string.
  pending.erase(0, end + 4 + body);
  return head;
}

class NginxUpdateE2E : public ::testing::Test {
protected:
  void SetUp() override {
    if (!fs::exists(kNginx)) GTEST_SKIP() << "nginx is not installed (Debian's nginx-light)";
    if (!fs::exists(KUVO_DEV_SIGNING_KEY))
      GTEST_SKIP() << "built with a release signing key: no development key to sign test bundles with";
    work = MakeTempDir("kuvo-e2e-nginx-");
    serverDir = fs::path(work) / "server";
    data = fs::path(work) / "data";
    fs::create_directories(fs::path(work) / "temp");
    port = FreePort();
    url = "http://127.0.0.1:" + std::to_string(port) + "/";
    ProcessResult r = RunProcess(kPack + " build --out " + ShellQuote(serverDir.string()) + " --url " + url +
                                 " --version-num 5 --version-show 0.1.0 --scripts " + ShellQuote(kScripts) + " --key " +
                                 ShellQuote(KUVO_DEV_SIGNING_KEY));
    ASSERT_EQ(r.status, 0) << r.err;

    std::string conf = Slurp(fs::path(KUVO_TEST_DATA_DIR) / "nginx.conf");
    // Each mark is replaced wherever it occurs. A value must not contain its own mark, or the
    // inner loop would not end.
    for (const auto& [mark, value] : {std::pair<std::string, std::string>{"@DIR@", work},
                                      {"@ROOT@", serverDir.string()},
                                      {"@PORT@", std::to_string(port)}})
      for (size_t at; (at = conf.find(mark)) != std::string::npos;) conf.replace(at, mark.size(), value);
    const std::string confPath = work + "/nginx.conf";
    // The unnamed stream closes at the end of this statement, so the file is complete before nginx
    // reads it.
    std::ofstream(confPath) << conf;
    const char* argv[] = {kNginx, "-p", work.c_str(), "-c", confPath.c_str(), nullptr};
    // The process id is used below to notice an early exit and later to stop the server, so the
    // configuration has to keep nginx in the foreground.
    ASSERT_EQ(::posix_spawn(&nginx, kNginx, nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    // Ready when it accepts a connection (or gone, with its reason in the log).
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int fd = -1;
    while ((fd = Connect(port)) < 0 && std::chrono::steady_clock::now() < limit) {
      int status = 0;
      // With WNOHANG the result is 0 as long as the child runs; anything else ends the wait at
      // once instead of after ten seconds.
      ASSERT_EQ(::waitpid(nginx, &status, WNOHANG), 0) << "nginx exited: " << Slurp(work + "/error.log");
      // Polling no descriptors is just a 20 ms pause between attempts.
      pollfd none{-1, 0, 0};
      ::poll(&none, 0, 20);
    }
    ASSERT_GE(fd, 0) << "nginx does not answer on " << url << ": " << Slurp(work + "/error.log");
    ::close(fd);
  }
  void TearDown() override {
    // TearDown also runs after a skipped SetUp, when the id is still -1, and kill with -1 would
    // signal every process the user may signal.
    if (nginx > 0) {
      ::kill(nginx, SIGTERM);
      ::waitpid(nginx, nullptr, 0);
    }
    if (!work.empty()) fs::remove_all(work);
  }
  // Each call uses the same data folder, so a second run starts from what the first one stored.
  std::string KuvoUpdate(const std::string& tail) const {
    return kKuvo + " --headless --data-dir " + ShellQuote(data.string()) + " --update-url " + url + " " + tail;
  }
  // The space after the path keeps "/script.data" from also counting requests for
  // "/script.data.sig".
  int Requests(const std::string& path) const {
    std::istringstream log(Slurp(work + "/access.log"));
    int n = 0;
    for (std::string line; std::getline(log, line);) n += line.find("GET " + path + " ") != std::string::npos;
    return n;
  }

  std::string work, url;
  fs::path serverDir, data;
  int port = 0;
  pid_t nginx = -1;
};

TEST_F(NginxUpdateE2E, TheServerCompressesTagsAndKeepsConnectionsAsConfigured) {
  const int fd = Connect(port);
  ASSERT_GE(fd, 0);
  const std::string ask = "GET /version.txt HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept-Encoding: gzip\r\n\r\n";
  std::string pending;
  ASSERT_EQ(::send(fd, ask.data(), ask.size(), MSG_NOSIGNAL), static_cast<ssize_t>(ask.size()));
  const std::string first = ReadResponse(fd, pending);
  EXPECT_NE(first.find("HTTP/1.1 200"), std::string::npos) << first;
  EXPECT_NE(first.find("Content-Encoding: gzip"), std::string::npos) << first;
  std::smatch m;
  // The capture runs to the end of the header line and keeps the quotes and a possible W/ prefix,
  // so the tag can be sent back exactly as received.
  ASSERT_TRUE(std::regex_search(first, m, std::regex("ETag: ([^\r]+)"))) << first;
  const std::string etag = m[1];
  // The same connection answers again, and a known tag is "not modified".
  const std::string again = "GET /version.txt HTTP/1.1\r\nHost: 127.0.0.1\r\nIf-None-Match: " + etag + "\r\n\r\n";
  ASSERT_EQ(::send(fd, again.data(), again.size(), MSG_NOSIGNAL), static_cast<ssize_t>(again.size()));
  const std::string second = ReadResponse(fd, pending);
  ::close(fd);
  EXPECT_NE(second.find("HTTP/1.1 304"), std::string::npos) << second;
}

TEST_F(NginxUpdateE2E, TheGameUpdatesFromItAndTheNextStartFetchesOnlyTheVersionFile) {
  ProcessResult r = RunProcess(KuvoUpdate("--seconds 20"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("更新完成..."), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("game scripts winter 2026 running"), std::string::npos) << r.err;
  for (const char* f : {"version.txt", "StreamingAssets", "script.data", "script.data.sig"})
    EXPECT_TRUE(fs::exists(data / f)) << f;
  // Stored as published, whatever the transfer encoding was.
  EXPECT_EQ(Slurp(data / "script.data"), Slurp(serverDir / "script.data"));
  EXPECT_EQ(Slurp(data / "StreamingAssets"), Slurp(serverDir / "StreamingAssets"));

  r = RunProcess(KuvoUpdate("--seconds 5"));
  EXPECT_EQ(r.status, 0) << r.err;
  // One request from each run: the second start still asks for the version.
  EXPECT_EQ(Requests("/version.txt"), 2);
  // Still the first run's single download, since the second start found its stored copy current.
  EXPECT_EQ(Requests("/script.data"), 1) << Slurp(work + "/access.log");
  EXPECT_NE(r.err.find("game scripts winter 2026 running"), std::string::npos) << r.err;
}

}  // namespace
