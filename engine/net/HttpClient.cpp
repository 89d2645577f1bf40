/*
 * Runs HTTP and file requests through libcurl's multi interface, driven by the frame loop. Send
 * prepares a Transfer and adds it to the shared ClientState; HttpClient::Poll moves the running
 * transfers along, ends those that are done or must be cut, and then calls their callbacks. During
 * a poll curl calls OnBody, OnHeader and OnProgress, which store data and mark failures on the
 * Transfer, and Finish turns those flags and curl's code into the request's result. The state has
 * no lock, so requests and polls belong on one thread.
 */
#include "engine/net/HttpClient.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <map>

#include <curl/curl.h>
#include <sys/stat.h>

#include "engine/core/World.h"

namespace engine::net {

// Both time-outs are in seconds; they apply to requests with useTimeouts set.
double HttpSettings::connectTimeout = 10.0;
double HttpSettings::stallTimeout = 15.0;
// How long a poll may wait for network activity while transfers run; 0 does not wait.
int HttpSettings::pollWaitMs = 0;

void HttpSettings::Reset() {
  connectTimeout = 10.0;
  stallTimeout = 15.0;
  pollWaitMs = 0;
}

const char* HttpMethodName(HttpMethod method) {
  switch (method) {
    case HttpMethod::GET:
      return "GET";
    case HttpMethod::HEAD:
      return "HEAD";
    case HttpMethod::POST:
      return "POST";
    case HttpMethod::PUT:
      return "PUT";
    case HttpMethod::DELETE:
      return "DELETE";
    case HttpMethod::PATCH:
      return "PATCH";
    case HttpMethod::MERGE:
      return "MERGE";
    case HttpMethod::OPTIONS:
      return "OPTIONS";
  }
  return "GET";
}

using Clock = std::chrono::steady_clock;

// Everything curl needs for one running request. The shared owner keeps the request alive even if
// the caller lets go of it. curl holds pointers to this object and to errorBuffer, so it must stay
// at one address until its handle is cleaned up.
struct HttpRequest::Transfer {
  std::shared_ptr<HttpRequest> owner;
  CURL* easy = nullptr;
  curl_slist* headerList = nullptr;
  Clock::time_point lastActivity;
  Clock::time_point started;
  bool tooLarge = false;
  bool stalled = false;
  bool overDeadline = false;
  bool outOfMemory = false;
  bool aborted = false;
  bool isFile = false;
  std::string statusLine;
  char errorBuffer[CURL_ERROR_SIZE] = {};

  // Poll and Release take the handle out of the multi handle before they erase the entry, as curl
  // requires before a cleanup.
  ~Transfer() {
    if (headerList) curl_slist_free_all(headerList);
    if (easy) curl_easy_cleanup(easy);
  }
};

namespace {

struct ClientState {
  CURLM* multi = nullptr;
  // Keyed by the curl handle because that is how curl names a transfer when it reports its end.
  std::map<CURL*, std::unique_ptr<HttpRequest::Transfer>> running;
  // Requests that failed before reaching curl; delivered on the next poll
  // so callers always hear back asynchronously.
  std::vector<std::shared_ptr<HttpRequest>> failedEarly;
};

ClientState& State() {
  static ClientState state = [] {
    // Runs once, on the first use of the state, before any handle is made.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    ClientState s;
    s.multi = curl_multi_init();
    return s;
  }();
  return state;
}

std::string SchemeOf(const std::string& url) {
  const size_t colon = url.find("://");
  if (colon == std::string::npos) return {};
  std::string scheme = url.substr(0, colon);
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return scheme;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<HttpRequest::Transfer*>(user);
  const size_t bytes = size * count;
  HttpRequest& r = *t->owner;
  // A maxBytes of 0 means no cap. With a cap of 1000 and 900 bytes stored, a block of 200 is
  // rejected whole and the body stays at 900.
  if (r.maxBytes && r.responseBody.size() + bytes > r.maxBytes) {
    t->tooLarge = true;
    // Returning less than was offered makes curl stop the transfer; the flag tells Finish the
    // reason.
    return 0;
  }
  // An exception may not unwind through curl's C frames.
  try {
    r.responseBody.append(data, bytes);
  } catch (const std::exception&) {
    t->outOfMemory = true;
    return 0;
  }
  t->lastActivity = Clock::now();
  // The expected size counts bytes as sent, while the body is already decoded, so the ratio can
  // pass 1: 1000 decoded bytes of an announced 400 would give 2.5.
  if (r.expectedBytes) r.progress = std::min(1.0f, float(double(r.responseBody.size()) / double(r.expectedBytes)));
  return bytes;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<HttpRequest::Transfer*>(user);
  const size_t bytes = size * count;
  t->lastActivity = Clock::now();
  // Every response of a redirect chain starts with its status line; keep the last.
  const std::string_view line(data, bytes);
  if (line.starts_with("HTTP/")) {
    try {
      t->statusLine.assign(line.substr(0, std::min<size_t>(line.size(), 256)));
    } catch (const std::exception&) {
      t->outOfMemory = true;
      return 0;
    }
    while (!t->statusLine.empty() && (t->statusLine.back() == '\n' || t->statusLine.back() == '\r'))
      t->statusLine.pop_back();
    // A redirect's length must not be used to measure the response that follows it.
    t->owner->expectedBytes = 0;
  }
  curl_off_t length = -1;
  // curl reports -1 when the length is unknown, which leaves expectedBytes at 0 and the progress
  // untouched.
  if (curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0)
    t->owner->expectedBytes = static_cast<uint64_t>(length);
  return bytes;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<HttpRequest::Transfer*>(user);
  // A non-zero return makes curl abort the transfer.
  return (t->aborted || t->stalled || t->overDeadline) ? 1 : 0;
}

std::string ReasonPhrase(const std::string& statusLine) {
  // "HTTP/1.1 404 Not Found" -> "Not Found"
  const size_t first = statusLine.find(' ');
  if (first == std::string::npos) return {};
  const size_t second = statusLine.find(' ', first + 1);
  // HTTP/2 has no reason phrase, so the message is then empty.
  return second == std::string::npos ? std::string() : statusLine.substr(second + 1);
}

void Finish(HttpRequest::Transfer& t, CURLcode code) {
  HttpRequest& r = *t.owner;
  // The flags are tested before curl's code, because a transfer stopped from here ends with a
  // general abort or write error that would otherwise count as a connection error.
  if (t.aborted) {
    r.result = HttpResult::Aborted;
    r.error = "aborted";
  } else if (t.overDeadline) {
    r.result = HttpResult::Timeout;
    r.error = "the whole answer did not arrive within " + std::to_string(static_cast<long>(r.deadline)) + " s";
  } else if (t.stalled || code == CURLE_OPERATION_TIMEDOUT) {
    r.result = HttpResult::Timeout;
    r.error = t.stalled ? "no data from the server within the time-out" : "timed out";
  } else if (t.outOfMemory) {
    r.result = HttpResult::TooLarge;
    r.error = "not enough memory for the response";
  } else if (t.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
    r.result = HttpResult::TooLarge;
    r.error = "the response is larger than " + std::to_string(r.maxBytes) + " bytes";
  } else if (code == CURLE_UNSUPPORTED_PROTOCOL) {
    r.result = HttpResult::Refused;
    r.error = t.errorBuffer[0] ? t.errorBuffer : "protocol not allowed";
  } else if (code != CURLE_OK) {
    r.result = HttpResult::ConnectionError;
    r.error = t.errorBuffer[0] ? std::string(t.errorBuffer) : curl_easy_strerror(code);
  } else {
    // Completed means that an answer arrived, whatever its status: a 404 ends here too. A file has
    // no status, so it reports 200 and "OK".
    r.result = HttpResult::Completed;
    long status = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    r.statusCode = t.isFile ? 200 : status;
    r.statusMessage = t.isFile ? "OK" : ReasonPhrase(t.statusLine);
    r.progress = 1.0f;
  }
  // curl owns this string and frees it with the handle, so it is read before the transfer is
  // erased.
  char* effective = nullptr;
  if (curl_easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
    r.effectiveUrl = effective;
  if (r.result != HttpResult::Completed) r.progress = 0.0f;
}

void Deliver(const std::shared_ptr<HttpRequest>& request) {
  request->isDone = true;
  if (request->onComplete) {
    // Calls a copy, because the callback may call Release, which clears onComplete while it is
    // still running.
    auto callback = request->onComplete;
    callback(*request);
  }
}

}  // namespace

std::shared_ptr<HttpRequest> HttpRequest::Create(std::string url, HttpMethod method) {
  // Send calls shared_from_this, which needs the request to be held by a shared_ptr from the
  // start.
  auto request = std::shared_ptr<HttpRequest>(new HttpRequest());
  request->url = std::move(url);
  request->method = method;
  return request;
}

// Replaces any earlier body. The field "a b" with the value "1&2" becomes "a+b=1%262".
void HttpRequest::SetForm(const std::vector<std::pair<std::string, std::string>>& fields) {
  body.clear();
  for (const auto& [key, value] : fields) {
    if (!body.empty()) body.push_back('&');
    body += UrlEncode(key) + "=" + UrlEncode(value);
  }
}

void HttpRequest::Send() {
  ClientState& state = State();
  const std::string scheme = SchemeOf(url);
  if (scheme != "http" && scheme != "https" && scheme != "file") {
    result = HttpResult::Refused;
    error = url.empty() ? "empty URL" : "only http, https and file URLs are allowed: " + url;
    state.failedEarly.push_back(shared_from_this());
    return;
  }
  if (scheme == "file") {
    // curl reads a file URL in one blocking call: a FIFO or a device would
    // hold the frame loop for ever.
    struct stat st {};
    const std::string path = url.substr(std::string_view("file://").size());
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
      result = HttpResult::Refused;
      error = "not a regular file: " + path;
      state.failedEarly.push_back(shared_from_this());
      return;
    }
  }
  auto t = std::make_unique<Transfer>();
  t->owner = shared_from_this();
  t->easy = curl_easy_init();
  t->isFile = scheme == "file";
  t->lastActivity = t->started = Clock::now();
  CURL* e = t->easy;
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https,file");
  // A redirect keeps the scheme: an https download never continues over
  // plain http, and no http answer can point the client at a local file.
  if (!t->isFile) {
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, scheme.c_str());
  }
  // Keeps curl from using signals for its time-outs, which do not mix with threads.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  // Any encoding curl can decode; maxBytes counts the decoded body, so a
  // small compressed answer cannot unpack past its cap.
  if (!t->isFile) curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorBuffer);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
  // curl skips the progress callback unless this is set to 0.
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, t.get());
  // Ends the transfer early when the server announces too large a body; OnBody catches the sizes
  // that were not announced.
  if (maxBytes) curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBytes));
  // Limits only the connection phase. Silence and total time after that are measured in Poll.
  if (useTimeouts)
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(HttpSettings::connectTimeout * 1000.0));
  if (method == HttpMethod::HEAD) {
    // Without this curl would wait for a body that a HEAD answer does not have.
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else if (method != HttpMethod::GET || !body.empty()) {
    // The size is set before the body because curl copies that many bytes; without it the copy
    // would end at the first zero byte.
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, body.c_str());
    // Setting a body makes curl send a POST, so other methods, including a GET with a body, have
    // to name their verb.
    if (method != HttpMethod::POST) curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, HttpMethodName(method));
  }
  for (const auto& [name, value] : headers)
    t->headerList = curl_slist_append(t->headerList, (name + ": " + value).c_str());
  // curl does not copy the list, so the Transfer keeps it until the end.
  if (t->headerList) curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headerList);
  curl_multi_add_handle(state.multi, e);
  // The request moves forward only when the next Poll runs curl.
  state.running.emplace(e, std::move(t));
}

// Only marks the transfer; the next Poll ends it as Aborted and calls onComplete. A request that
// already failed in Send keeps its own result.
void HttpRequest::Abort() {
  for (auto& [easy, t] : State().running)
    if (t->owner.get() == this) t->aborted = true;
}

// Drops the request at once and without a callback, unlike Abort. If the current Poll has already
// collected it, isDone is still set, but onComplete is empty by then.
void HttpRequest::Release() {
  ClientState& state = State();
  onComplete = nullptr;
  for (auto it = state.running.begin(); it != state.running.end(); ++it) {
    if (it->second->owner.get() == this) {
      curl_multi_remove_handle(state.multi, it->first);
      state.running.erase(it);
      break;
    }
  }
  std::erase_if(state.failedEarly, [this](const auto& r) { return r.get() == this; });
}

void HttpClient::Poll() {
  ClientState& state = State();
  std::vector<std::shared_ptr<HttpRequest>> finished;
  // Takes the early failures out first, so one that a callback causes below waits for the next
  // poll.
  finished.swap(state.failedEarly);
  if (!state.running.empty()) {
    int stillRunning = 0;
    if (HttpSettings::pollWaitMs > 0) curl_multi_poll(state.multi, nullptr, 0, HttpSettings::pollWaitMs, nullptr);
    curl_multi_perform(state.multi, &stillRunning);
    // Read after curl has run, so data received in this poll counts as activity.
    const auto now = Clock::now();
    // A stalled or aborted transfer ends here rather than waiting for curl
    // to look at its progress callback.
    std::vector<CURL*> cut;
    for (auto& [easy, t] : state.running) {
      const double idle = std::chrono::duration<double>(now - t->lastActivity).count();
      if (t->owner->useTimeouts && !t->isFile && idle > HttpSettings::stallTimeout) t->stalled = true;
      // The deadline runs from Send over the whole transfer and applies even without useTimeouts;
      // 0 means none.
      if (t->owner->deadline > 0 && std::chrono::duration<double>(now - t->started).count() > t->owner->deadline)
        t->overDeadline = true;
      if (t->stalled || t->aborted || t->overDeadline) cut.push_back(easy);
    }
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(state.multi, &queued)) {
      if (msg->msg != CURLMSG_DONE) continue;
      auto it = state.running.find(msg->easy_handle);
      if (it == state.running.end()) continue;
      // A transfer that ended by itself in this poll must not be finished a second time below.
      std::erase(cut, msg->easy_handle);
      // The message is used before the handle is removed, since curl may free it then.
      Finish(*it->second, msg->data.result);
      curl_multi_remove_handle(state.multi, it->first);
      finished.push_back(it->second->owner);
      state.running.erase(it);
    }
    for (CURL* easy : cut) {
      auto it = state.running.find(easy);
      if (it == state.running.end()) continue;
      // The code is only a filler: one of the flags is set and decides the result.
      Finish(*it->second, CURLE_ABORTED_BY_CALLBACK);
      curl_multi_remove_handle(state.multi, easy);
      finished.push_back(it->second->owner);
      state.running.erase(it);
    }
  }
  // Callbacks run last because they may send or release requests, which would change the map
  // during the loops above.
  for (const auto& request : finished) Deliver(request);
}

// Counts early failures too, since their callbacks are still to come.
size_t HttpClient::runningCount() { return State().running.size() + State().failedEarly.size(); }

void HttpClient::Install() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  // Added only once; a second system would poll twice per frame.
  World::Get().AddSystem(FramePhase::FrameStart, [] { HttpClient::Poll(); });
}

std::string UrlEncode(std::string_view text) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  // The unsigned type keeps bytes above 127 positive, so both digit indexes stay within 0 to 15.
  // An "é" in UTF-8 becomes "%C3%A9".
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(digits[c >> 4]);
      out.push_back(digits[c & 15]);
    }
  }
  return out;
}

}  // namespace engine::net
