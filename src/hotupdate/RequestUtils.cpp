/*
 * Sends a form request to the configured host and routes the answer to the caller's callbacks.
 * Send builds the request and, unless Async is set, raises a mask; Complete sorts the outcome into
 * timeout, HTTP success or failure, then calls OnFinished and removes the mask. Successful bodies
 * pass through Reponse::Parse, whose code decides between OnSuccess and OnFail.
 */
#include "hotupdate/RequestUtils.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/assets/Prefab.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/prefs/PlayerPrefs.h"
#include "frontcommon/Tip.h"

std::string RequestUtils::host;

std::optional<Reponse> Reponse::Parse(const std::string& body, std::string* error) {
  // With exceptions turned off, malformed text yields a discarded value, which the object test
  // below rejects.
  const nlohmann::json doc = nlohmann::json::parse(body, nullptr, false);
  auto fail = [&](const char* why) -> std::optional<Reponse> {
    if (error) *error = why;
    return std::nullopt;
  };
  if (!doc.is_object()) return fail("the body is not a JSON object");
  const auto code = doc.find("code");
  if (code == doc.end() || !code->is_number_integer()) return fail("the body has no integer \"code\"");
  const int64_t value = code->get<int64_t>();
  if (value < INT32_MIN || value > INT32_MAX) return fail("\"code\" is not a 32-bit integer");
  Reponse r;
  r.code = static_cast<int>(value);
  // A missing or non-string message is tolerated and leaves the default. Data that is not a string
  // is handed on as JSON text, so callers parse it themselves.
  if (const auto msg = doc.find("msg"); msg != doc.end() && msg->is_string()) r.msg = msg->get<std::string>();
  if (const auto data = doc.find("data"); data != doc.end() && !data->is_null())
    r.data = data->is_string() ? data->get<std::string>() : data->dump();
  return r;
}

// Send calls shared_from_this, so the object has to be owned by a shared_ptr from the start.
std::shared_ptr<RequestUtils> RequestUtils::Create() { return std::shared_ptr<RequestUtils>(new RequestUtils()); }

RequestUtils::RequestUtils() {
  RequestMask = std::make_shared<Mask>();
  RequestMask->OverlayTemplate = engine::Prefab::Load("UI/MaskOverlay");
}

void RequestUtils::SetHost(std::string value) { host = std::move(value); }

void RequestUtils::Send() {
  // Complete tests the same flag to remove the mask, so Async must not change while the request is
  // running.
  if (!Async) RequestMask->Create();
  // Plain concatenation: the slash between them has to come from the host or the path.
  const std::string url = host + Path;
  request_ = engine::net::HttpRequest::Create(url, MethodType);
  request_->useTimeouts = true;
  request_->headers = {{"Content-Type", "application/x-www-form-urlencoded"},
                       {"version", engine::Application::version()}};
  std::vector<std::pair<std::string, std::string>> form;
  if (Fields)
    for (const auto& [key, value] : *Fields) form.emplace_back(key, value);
  request_->SetForm(form);
  // The request keeps this object alive until its answer has been handled.
  auto self = shared_from_this();
  request_->onComplete = [self](engine::net::HttpRequest& r) { self->Complete(r); };
  request_->Send();
  engine::Log::Info(fmt::format("开始请求:{0}", url));
}

void RequestUtils::Complete(engine::net::HttpRequest& r) {
  using engine::net::HttpResult;
  const std::string& url = r.url;
  // A timeout calls neither OnSuccess nor OnFail, and an Async request gets no tip for it.
  if (r.result == HttpResult::Timeout) {
    if (!Async) {
      Tip tip;
      tip.Content = kTimeoutText;
      tip.Show();
    }
  } else if (r.isHttpSuccess()) {
    engine::Log::Info(fmt::format("成功响应:{0},响应数据:{1}", url, r.responseBody));
    std::string why;
    if (const auto envelope = Reponse::Parse(r.responseBody, &why)) {
      const std::string code = std::to_string(envelope->code);
      if (envelope->code == 1) {
        if (OnSuccess) OnSuccess(code, envelope->msg, envelope->data);
      } else if (OnFail) {
        OnFail(code, envelope->msg, envelope->data);
      } else {
        engine::Log::Info(envelope->msg);
      }
    } else {
      // Nothing to hand to the callbacks; the caller still hears OnFinished.
      engine::Log::Error(fmt::format("响应数据无法解析:{0},{1}", url, why));
    }
  } else {
    // An HTTP error status, or no response at all (refused, broken off):
    // the player is told the same; only a real 401 voids the install.
    const std::string message = r.hasResponse() ? r.statusMessage : r.error;
    engine::Log::Error(fmt::format("失败响应:{0},错误信息:{1}。{2}", url, message, r.responseBody));
    const bool unauthorized = r.hasResponse() && r.statusCode == 401;
    // Unlike a timeout, this tip is shown for Async requests too, and OnFail is not called.
    Tip tip;
    tip.Content = kFailedText;
    if (unauthorized) {
      // Closing the tip wipes all stored preferences before quitting, so the next launch starts
      // without them.
      tip.OnClose = [] {
        engine::PlayerPrefs::DeleteAll();
        engine::Application::Quit();
      };
    }
    tip.Show();
  }
  // Reached on every outcome. Clearing onComplete has to stay last: it can release the final
  // reference to this object, so no member may be used after it.
  if (OnFinished) OnFinished();
  if (!Async) RequestMask->Destroy();
  // Drop the request's hold on this object (it held us through onComplete).
  r.onComplete = nullptr;
}
