// LocalHttpServer: a small HTTP/1.1 server on 127.0.0.1 (a free port) for
// tests of the game's network code. It serves a folder as static files and
// canned responses by path, and can misbehave on purpose: cut a body short,
// stop sending (stall) until the server stops, drip a byte now and then,
// send without end, or redirect.
// Every connection is answered and closed ("Connection: close").
#pragma once
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct HttpTestRequest {
  std::string method;
  std::string path;  // without the query
  std::string query;
  std::map<std::string, std::string> headers;  // lower-case names
  std::string body;
};

struct HttpTestResponse {
  int status = 200;
  std::string reason = "OK";
  std::string contentType = "application/octet-stream";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers{};
  // Behaviour on the wire.
  long truncateAfter = -1;       // >= 0: announce the whole body, send this many bytes, close
  bool stallBeforeBody = false;  // headers, then nothing until the server stops
  bool stallBeforeHeaders = false;
  int dripEveryMs = 0;   // > 0: the body one byte at a time, this far apart
  bool endless = false;  // no length, the body repeated until the client hangs up
};

class LocalHttpServer {
public:
  explicit LocalHttpServer(std::filesystem::path root = {});
  ~LocalHttpServer();
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  // "http://127.0.0.1:PORT/"
  std::string baseUrl() const;
  int port() const { return port_; }

  // A canned answer for an exact path ("/version.txt"); replaces static files.
  void Route(const std::string& path, HttpTestResponse response);
  void Handler(const std::string& path, std::function<HttpTestResponse(const HttpTestRequest&)> handler);
  void SetRoot(std::filesystem::path root);

  std::vector<HttpTestRequest> requests() const;
  int CountRequests(const std::string& path) const;
  void ClearRequests();

private:
  void AcceptLoop();
  void Serve(int fd);
  HttpTestResponse Answer(const HttpTestRequest& request);

  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptThread_;
  mutable std::mutex mutex_;
  std::condition_variable stopped_;
  std::vector<std::thread> workers_;
  std::filesystem::path root_;
  std::map<std::string, std::function<HttpTestResponse(const HttpTestRequest&)>> handlers_;
  std::vector<HttpTestRequest> requests_;
};
