/*
 * Answers HTTP requests over real loopback sockets, with one accepting thread and one worker
 * thread per connection. A worker reads a request, has it logged and matched to a handler, a file
 * or a 404, then writes the response with the wire behaviour it asks for. One mutex guards the
 * handlers, root folder, request log and worker list, while the atomic stop flag can be polled
 * without it. Shutdown sets the flag, wakes waiting workers, and joins the accepting thread before
 * the workers.
 */
#include "LocalHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

// send may take only part of the buffer, so the loop moves on by what was accepted. MSG_NOSIGNAL
// turns a client that hung up into an error return instead of a SIGPIPE that would end the
// process.
bool SendAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

LocalHttpServer::LocalHttpServer(std::filesystem::path root) : root_(std::move(root)) {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (listenFd_ < 0) throw std::runtime_error("LocalHttpServer: no socket");
  int yes = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port; getsockname below reads back which one.
  addr.sin_port = 0;
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd_, 16) != 0)
    throw std::runtime_error("LocalHttpServer: cannot listen on 127.0.0.1");
  socklen_t length = sizeof addr;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &length);
  port_ = ntohs(addr.sin_port);
  acceptThread_ = std::thread([this] { AcceptLoop(); });
}

LocalHttpServer::~LocalHttpServer() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex although atomic: a worker between testing the flag and going to sleep
    // would otherwise miss the notify and wait forever.
    stopping_ = true;
  }
  stopped_.notify_all();
  ::shutdown(listenFd_, SHUT_RDWR);
  // This thread is the one that appends to workers_, so the list is final once it has ended.
  acceptThread_.join();
  ::close(listenFd_);
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(mutex_);
    workers.swap(workers_);
  }
  // Joined without the lock, because workers take the same mutex to finish.
  for (auto& w : workers) w.join();
}

std::string LocalHttpServer::baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

void LocalHttpServer::Route(const std::string& path, HttpTestResponse response) {
  Handler(path, [response](const HttpTestRequest&) { return response; });
}

void LocalHttpServer::Handler(const std::string& path,
                              std::function<HttpTestResponse(const HttpTestRequest&)> handler) {
  std::lock_guard lock(mutex_);
  handlers_[path] = std::move(handler);
}

void LocalHttpServer::SetRoot(std::filesystem::path root) {
  std::lock_guard lock(mutex_);
  root_ = std::move(root);
}

std::vector<HttpTestRequest> LocalHttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

int LocalHttpServer::CountRequests(const std::string& path) const {
  std::lock_guard lock(mutex_);
  int n = 0;
  // Paths are logged without their query, so "/a?x=1" counts towards "/a".
  for (const auto& r : requests_) n += r.path == path;
  return n;
}

void LocalHttpServer::ClearRequests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

void LocalHttpServer::AcceptLoop() {
  while (!stopping_) {
    pollfd p{listenFd_, POLLIN, 0};
    // The 50 ms limit brings the loop back to the stop flag when no client connects.
    if (::poll(&p, 1, 50) <= 0) continue;
    const int fd = ::accept(listenFd_, nullptr, nullptr);
    if (fd < 0) continue;
    std::lock_guard lock(mutex_);
    workers_.emplace_back([this, fd] {
      Serve(fd);
      ::close(fd);
    });
  }
}

HttpTestResponse LocalHttpServer::Answer(const HttpTestRequest& request) {
  std::function<HttpTestResponse(const HttpTestRequest&)> handler;
  std::filesystem::path root;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    auto it = handlers_.find(request.path);
    if (it != handlers_.end()) handler = it->second;
    // Handler and root are copied so that the lock is free while the handler runs; it may then
    // call CountRequests or Route itself without deadlock.
    root = root_;
  }
  if (handler) return handler(request);
  HttpTestResponse notFound{404, "Not Found", "text/plain", "not found"};
  if (root.empty() || request.path.find("..") != std::string::npos) return notFound;
  std::ifstream in(root / request.path.substr(1), std::ios::binary);
  if (!in || std::filesystem::is_directory(root / request.path.substr(1))) return notFound;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return HttpTestResponse{200, "OK", "application/octet-stream", bytes.str()};
}

void LocalHttpServer::Serve(int fd) {
  std::string data;
  char buffer[4096];
  size_t headerEnd = std::string::npos;
  // The blank line can be split across two reads, so all the data so far is searched each time.
  while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) {
      if (stopping_) return;
      continue;
    }
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    data.append(buffer, static_cast<size_t>(n));
  }
  HttpTestRequest request;
  std::istringstream head(data.substr(0, headerEnd));
  std::string line;
  std::getline(head, line);
  std::istringstream first(line);
  std::string target;
  first >> request.method >> target;
  // "/list?page=2" gives path "/list" and query "page=2"; with no '?', substr up to npos keeps the
  // whole target.
  const size_t q = target.find('?');
  request.path = target.substr(0, q);
  if (q != std::string::npos) request.query = target.substr(q + 1);
  while (std::getline(head, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    request.headers[Lower(line.substr(0, colon))] = value;
  }
  request.body = data.substr(headerEnd + 4);
  const auto length = request.headers.find("content-length");
  const size_t want = length == request.headers.end() ? 0 : std::stoul(length->second);
  // The start of the body may have arrived with the headers: with a length of 10 and 4 bytes
  // already here, 6 are still awaited.
  while (request.body.size() < want) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    request.body.append(buffer, static_cast<size_t>(n));
  }

  const HttpTestResponse response = Answer(request);
  auto waitForStop = [this] {
    std::unique_lock lock(mutex_);
    stopped_.wait(lock, [this] { return stopping_.load(); });
  };
  if (response.stallBeforeHeaders) return waitForStop();
  std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " + response.reason + "\r\n";
  out += "Content-Type: " + response.contentType + "\r\n";
  if (!response.endless) out += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
  for (const auto& [name, value] : response.headers) out += name + ": " + value + "\r\n";
  out += "Connection: close\r\n\r\n";
  if (!SendAll(fd, out.data(), out.size())) return;
  if (response.stallBeforeBody) return waitForStop();
  if (response.endless) {
    // An empty chunk would make the loop spin without sending, so 65536 spaces stand in for an
    // empty body.
    const std::string chunk = response.body.empty() ? std::string(1 << 16, ' ') : response.body;
    while (!stopping_ && SendAll(fd, chunk.data(), chunk.size())) {
    }
    return;
  }
  if (response.dripEveryMs > 0) {
    for (char c : response.body) {
      if (!SendAll(fd, &c, 1)) return;
      std::unique_lock lock(mutex_);
      // A timed wait instead of a sleep lets shutdown end the drip at once.
      if (stopped_.wait_for(lock, std::chrono::milliseconds(response.dripEveryMs), [this] { return stopping_.load(); }))
        return;
    }
    return;
  }
  // The full length was already announced: a 100-byte body with truncateAfter 30 sends 30 bytes
  // and closes. The minimum keeps a larger limit within the body.
  const size_t send = response.truncateAfter >= 0
                          ? std::min(response.body.size(), static_cast<size_t>(response.truncateAfter))
                          : response.body.size();
  if (request.method != "HEAD") SendAll(fd, response.body.data(), send);
}
