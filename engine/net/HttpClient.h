// HttpClient: HTTP(S) and file:// requests on libcurl's multi interface.
// Transfers run inside curl; the frame loop polls the multi handle once per
// frame (FramePhase::FrameStart), so every completion callback runs on the
// main thread, inside a frame.
//
// A request is an AsyncOperation (routines can `co_await` it): `progress`
// grows with the bytes received and `isDone` is set before `onComplete`
// runs. Safety rules every request follows:
//   - only http, https and file URLs; a redirect may not change the scheme;
//   - a response body larger than `maxBytes` is cut off and fails (TooLarge);
//   - no byte for `stallTimeout` seconds fails the request (Timeout);
//   - a request that has run `deadline` seconds in all fails (Timeout), so a
//     server that drips a byte now and then cannot hold it for ever;
//   - nothing thrown while receiving crosses back into curl: a failed
//     allocation ends the request with an error.
// The timeouts are settings (HttpSettings) that tests shrink.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Routine.h"

namespace engine::net {

enum class HttpMethod { GET, HEAD, POST, PUT, DELETE, PATCH, MERGE, OPTIONS };
const char* HttpMethodName(HttpMethod method);

struct HttpSettings {
  static double connectTimeout;  // seconds to establish a connection
  static double stallTimeout;    // seconds without a byte before giving up
  // Longest a poll waits for network activity while transfers run. 0 (the
  // default) never blocks a frame; a headless run on a simulated clock sets
  // it so that its frames do not outrun real downloads.
  static int pollWaitMs;
  static void Reset();  // back to the defaults (10 s, 15 s, no wait)
};

enum class HttpResult {
  Pending,
  Completed,        // a response arrived (any status); read statusCode
  Timeout,          // no connection or no byte within the timeouts
  ConnectionError,  // refused, unreachable, bad URL, transfer broken off
  TooLarge,         // the body passed maxBytes
  Refused,          // scheme not allowed (also on a redirect)
  Aborted,          // Abort() was called
};

class HttpRequest : public AsyncOperation, public std::enable_shared_from_this<HttpRequest> {
public:
  static std::shared_ptr<HttpRequest> Create(std::string url, HttpMethod method = HttpMethod::GET);

  std::string url;
  HttpMethod method = HttpMethod::GET;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;         // sent as is (set by SetForm for forms)
  bool useTimeouts = true;  // false: wait as long as the server takes
  uint64_t maxBytes = 0;    // 0 = no limit
  double deadline = 0;      // seconds from Send to the whole answer; 0 = none
  std::function<void(HttpRequest&)> onComplete;

  // Replaces `body` with the URL-encoded form of `fields`, in order.
  void SetForm(const std::vector<std::pair<std::string, std::string>>& fields);

  // Starts the transfer; the completion arrives through a later Poll.
  void Send();
  // Stops the transfer; onComplete runs with Aborted on the next poll
  // unless the request is released first.
  void Abort();
  // Drops the request without calling onComplete.
  void Release();

  HttpResult result = HttpResult::Pending;
  long statusCode = 0;
  std::string statusMessage;  // reason phrase of the status line
  std::string error;          // why it failed, for logs
  std::string responseBody;
  uint64_t expectedBytes = 0;  // Content-Length when known
  std::string effectiveUrl;

  // A response arrived with a 2xx status (file:// reads count as 200).
  bool isHttpSuccess() const { return result == HttpResult::Completed && statusCode >= 200 && statusCode < 300; }
  bool hasResponse() const { return result == HttpResult::Completed; }

  struct Transfer;  // curl state, owned by the client while running

private:
  HttpRequest() = default;
  friend class HttpClient;
};

class HttpClient {
public:
  // Advances running transfers and delivers finished ones. The frame loop
  // calls it; tests waiting outside a frame may call it too.
  static void Poll();
  static size_t runningCount();
  // Hooks Poll into the frame loop (once per process).
  static void Install();
};

std::string UrlEncode(std::string_view text);

}  // namespace engine::net
