/*
 * Sends requests to a small local server and checks what a finished request holds: result, status,
 * body and error text. Results are delivered while the engine steps, so a test sends and then
 * calls Await, which keeps stepping until isDone is set. Time-outs are static settings that the
 * fixture shortens before each test and restores afterwards. A status such as 404 is a completed
 * exchange, while broken connections, silence, oversized bodies and forbidden schemes end with
 * results of their own.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "EngineFixture.h"
#include "LocalHttpServer.h"
#include "engine/net/HttpClient.h"

using engine::net::HttpClient;
using engine::net::HttpMethod;
using engine::net::HttpRequest;
using engine::net::HttpResult;
using engine::net::HttpSettings;

namespace {

class HttpClientTest : public EngineTest {
protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Short, so the stalling routes end quickly. Await gives up after ten seconds, so a longer
    // value must stay well below that for tests that wait for a time-out.
    HttpSettings::stallTimeout = 0.3;
    HttpSettings::connectTimeout = 2.0;
  }
  void TearDown() override {
    HttpSettings::Reset();
    EngineTest::TearDown();
  }

  // Runs frames until the request is done; fails by name after a wall-clock limit.
  static void Await(const std::shared_ptr<HttpRequest>& r, const char* what) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!r->isDone && std::chrono::steady_clock::now() < limit) engine::World::Get().Step(1.0 / 60.0);
    ASSERT_TRUE(r->isDone) << "request did not finish: " << what;
  }

  // Made anew for each test, so routes and the list of seen requests start empty.
  LocalHttpServer server;
};

TEST_F(HttpClientTest, GetDeliversStatusBodyAndReasonOnTheFrameLoop) {
  server.Route("/hello", {200, "OK", "text/plain", "hi there"});
  server.Route("/missing", {404, "Not Found", "text/plain", "nope"});
  int calls = 0;
  // Both requests are under way together. Waiting for the first also steps the second, and each
  // must keep its own answer.
  auto ok = HttpRequest::Create(server.baseUrl() + "hello");
  // Set before Send, so no completion can slip past it. The counter shows it ran exactly once, and
  // isDone must already be true inside it.
  ok->onComplete = [&](HttpRequest& r) {
    ++calls;
    EXPECT_TRUE(r.isDone);
  };
  ok->Send();
  auto missing = HttpRequest::Create(server.baseUrl() + "missing");
  missing->Send();
  Await(ok, "hello");
  Await(missing, "missing");
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(ok->isHttpSuccess());
  EXPECT_EQ(ok->responseBody, "hi there");
  EXPECT_FLOAT_EQ(ok->progress, 1.0f);
  // The server answered, so the transfer counts as completed although the status makes
  // isHttpSuccess false. Callers need both checks to tell a refusal by the server from a broken
  // connection.
  EXPECT_EQ(missing->result, HttpResult::Completed);
  EXPECT_EQ(missing->statusCode, 404);
  EXPECT_EQ(missing->statusMessage, "Not Found");
  EXPECT_FALSE(missing->isHttpSuccess());
}

TEST_F(HttpClientTest, FormFieldsAndHeadersReachTheServerWithTheMethod) {
  server.Route("/api", {200, "OK", "application/json", "{}"});
  auto r = HttpRequest::Create(server.baseUrl() + "api", HttpMethod::PUT);
  r->headers = {{"version", "1.2.3"}, {"Content-Type", "application/x-www-form-urlencoded"}};
  // The value holds a space and an ampersand, which would split the form if sent raw. They arrive
  // as a plus sign and %26, and the fields keep their order. A form must not turn the PUT into a
  // POST.
  r->SetForm({{"name", "a b&c"}, {"id", "7"}});
  r->Send();
  Await(r, "api");
  ASSERT_EQ(server.requests().size(), 1u);
  const HttpTestRequest seen = server.requests()[0];
  EXPECT_EQ(seen.method, "PUT");
  EXPECT_EQ(seen.body, "name=a+b%26c&id=7");
  EXPECT_EQ(seen.headers.at("version"), "1.2.3");
}

TEST_F(HttpClientTest, FaultsEndTheRequestWithTheirOwnResult) {
  HttpTestResponse truncated{200, "OK", "application/octet-stream", std::string(10000, 'x')};
  // Announces 10000 bytes and breaks off after 100. A good status line has already arrived by
  // then, and the request must still not count as a success.
  truncated.truncateAfter = 100;
  server.Route("/truncated", truncated);
  HttpTestResponse stallBody{200, "OK", "application/octet-stream", "never"};
  stallBody.stallBeforeBody = true;
  server.Route("/stall-body", stallBody);
  HttpTestResponse stallHead;
  stallHead.stallBeforeHeaders = true;
  server.Route("/stall-head", stallHead);
  server.Route("/big", {200, "OK", "application/octet-stream", std::string(5000, 'b')});
  // A file URL may be fetched when the caller asks for it, as the next test does, but a server
  // must not be able to send the client there by redirect.
  server.Route("/to-file", {302, "Found", "text/plain", "", {{"Location", "file:///etc/passwd"}}});
  server.Route("/to-ftp", {302, "Found", "text/plain", "", {{"Location", "ftp://127.0.0.1/x"}}});

  const struct {
    const char* path;
    // Zero sets no limit: the truncated route announces 10000 bytes and is still expected to fail
    // by its connection, not by size. The limited case allows 1000 bytes against a body of 5000.
    uint64_t maxBytes;
    HttpResult expected;
  } cases[] = {
      {"truncated", 0, HttpResult::ConnectionError}, {"stall-body", 0, HttpResult::Timeout},
      {"stall-head", 0, HttpResult::Timeout},        {"big", 1000, HttpResult::TooLarge},
      {"to-file", 0, HttpResult::Refused},           {"to-ftp", 0, HttpResult::Refused},
  };
  for (const auto& c : cases) {
    auto r = HttpRequest::Create(server.baseUrl() + c.path);
    r->maxBytes = c.maxBytes;
    r->Send();
    Await(r, c.path);
    EXPECT_EQ(r->result, c.expected) << c.path << ": " << r->error;
    EXPECT_FALSE(r->isHttpSuccess()) << c.path;
    EXPECT_FALSE(r->error.empty()) << c.path;
  }
}

TEST_F(HttpClientTest, OnlyHttpHttpsAndFileUrlsAreFetched) {
  // The process id keeps test runs that go on side by side from sharing one file.
  const auto file = std::filesystem::temp_directory_path() / ("kuvo-http-file-" + std::to_string(::getpid()));
  std::ofstream(file) << "local text";
  auto local = HttpRequest::Create("file://" + file.string());
  local->Send();
  auto missing = HttpRequest::Create("file://" + file.string() + ".none");
  missing->Send();
  auto ftp = HttpRequest::Create("ftp://127.0.0.1/x");
  ftp->Send();
  // Here the connection itself is refused, since nothing is expected to listen on port 1, and that
  // is a ConnectionError. HttpResult::Refused is kept for URLs the client declines to fetch, like
  // the ftp one.
  auto refused = HttpRequest::Create("http://127.0.0.1:1/");
  refused->Send();
  for (auto* r : {&local, &missing, &ftp, &refused}) Await(*r, (*r)->url.c_str());
  // Removed only after the waits, because the local request may read the file in any of the frames
  // before.
  std::filesystem::remove(file);
  EXPECT_TRUE(local->isHttpSuccess());
  EXPECT_EQ(local->responseBody, "local text");
  EXPECT_EQ(missing->result, HttpResult::ConnectionError);
  EXPECT_EQ(ftp->result, HttpResult::Refused);
  EXPECT_EQ(refused->result, HttpResult::ConnectionError);
}

TEST_F(HttpClientTest, AReleasedRequestNeverCallsBack) {
  HttpTestResponse stall;
  stall.stallBeforeHeaders = true;
  server.Route("/slow", stall);
  HttpSettings::stallTimeout = 30.0;  // a busy machine must not turn the wait into a time-out
  bool called = false;
  auto r = HttpRequest::Create(server.baseUrl() + "slow");
  r->onComplete = [&](HttpRequest&) { called = true; };
  r->Send();
  // Lets the request get under way, so the release hits one that is running and not one still
  // waiting to start.
  Frames(3);
  r->Release();
  // The release takes effect at once, without a frame. The frames after it give a late callback
  // the chance to show itself.
  EXPECT_EQ(HttpClient::runningCount(), 0u);
  Frames(3);
  EXPECT_FALSE(called);
}

}  // namespace
