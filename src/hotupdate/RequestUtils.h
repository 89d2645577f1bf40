// RequestUtils: one form-encoded request to the game's API server, whose
// JSON answer (the envelope Reponse: code, msg, data) becomes a success or a
// failure callback. A synchronous request (Async = false) covers the screen
// with the loading mask while it runs and tells the player when the network
// fails; an asynchronous one stays silent.
//
// Completion always runs on the main thread (the HTTP client is polled by the
// frame loop). A 401 answer is the server saying this install's identity is
// void: once the player closes the dialog every stored setting is deleted
// and the game quits.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/net/HttpClient.h"
#include "frontcommon/Mask.h"

// The answer envelope. `data` is handed on as text: a string unchanged, any
// other value as its JSON text, absent or null as "".
struct Reponse {
  int code = 0;
  std::string msg;
  std::string data;

  // Nothing when the body is not a JSON object with an integer code.
  static std::optional<Reponse> Parse(const std::string& body, std::string* error = nullptr);
};

class RequestUtils : public std::enable_shared_from_this<RequestUtils> {
public:
  static constexpr const char* kTimeoutText = "网络连接超时";
  static constexpr const char* kFailedText = "网络连接无效认证";

  static std::shared_ptr<RequestUtils> Create();

  // Base URL of the API server, ending with "/"; empty until set.
  static std::string host;
  static void SetHost(std::string value);

  std::string Path;
  engine::net::HttpMethod MethodType = engine::net::HttpMethod::POST;
  std::optional<std::map<std::string, std::string>> Fields;
  bool Async = true;
  std::function<void(const std::string& code, const std::string& msg, const std::string& data)> OnSuccess;
  std::function<void(const std::string& code, const std::string& msg, const std::string& data)> OnFail;
  std::function<void()> OnFinished;
  std::shared_ptr<Mask> RequestMask;

  void Send();

  // The request in flight, for tests and progress displays.
  std::shared_ptr<engine::net::HttpRequest> request() const { return request_; }

private:
  RequestUtils();
  void Complete(engine::net::HttpRequest& request);
  std::shared_ptr<engine::net::HttpRequest> request_;
};
