/*
 * Sends RequestUtils requests to the local server and checks which callbacks run, what is logged
 * and what the player sees. Each test routes a canned reply, builds a request with Make, sends it
 * and steps frames until OnFinished has counted up in an Outcome. The other fields of that Outcome
 * then tell whether success, failure or neither was reported. The host is static state, so the
 * fixture saves it, points it at the server and restores it afterwards.
 */
#include <gtest/gtest.h>

#include "HotUpdateFixture.h"
#include "engine/ui/UI.h"
#include "hotupdate/RequestUtils.h"

using engine::GameObject;

namespace {

class RequestUtilsTest : public HotUpdateTest {
protected:
  void SetUp() override {
    HotUpdateTest::SetUp();
    // The mask and the tips dialog are looked up under Canvas, so it must exist before a request
    // is sent.
    MakeCameraAndCanvas();
    savedHost_ = RequestUtils::host;
    RequestUtils::SetHost(server.baseUrl());
  }
  void TearDown() override {
    RequestUtils::SetHost(savedHost_);
    HotUpdateTest::TearDown();
  }

  // Each vector holds code, message and data in that order, and stays empty if its callback never
  // ran.
  struct Outcome {
    std::vector<std::string> success, fail;
    int finished = 0;
  };

  // The callbacks keep a reference to `out`, so the Outcome must outlive the request; the tests
  // wait for `finished` before it leaves scope. With `withFail` false OnFail stays unset, which is
  // a case of its own.
  std::shared_ptr<RequestUtils> Make(const std::string& path, Outcome& out, bool async = true, bool withFail = true) {
    auto req = RequestUtils::Create();
    req->Path = path;
    req->Async = async;
    req->OnSuccess = [&out](const std::string& c, const std::string& m, const std::string& d) {
      out.success = {c, m, d};
    };
    if (withFail)
      req->OnFail = [&out](const std::string& c, const std::string& m, const std::string& d) { out.fail = {c, m, d}; };
    req->OnFinished = [&out] { ++out.finished; };
    return req;
  }

  static bool MaskShown() { return GameObject::Find("Canvas/MaskOverlay(Clone)") != nullptr; }

  std::string savedHost_;
};

TEST_F(RequestUtilsTest, EnvelopeCodeOneCallsSuccessWithDataAsText) {
  // Data that is an object or array arrives as its JSON text, a string arrives without quotes, and
  // missing or null data arrives as "". Code 7 is not 1, so the last case fills `fail` and leaves
  // `success` empty.
  const struct {
    const char* body;
    std::vector<std::string> success, fail;
  } cases[] = {
      {R"({"code":1,"msg":"ok","data":{"coins":3}})", {"1", "ok", R"({"coins":3})"}, {}},
      {R"({"code":1,"msg":"ok","data":"plain"})", {"1", "ok", "plain"}, {}},
      {R"({"code":1,"msg":"ok"})", {"1", "ok", ""}, {}},
      {R"({"code":1,"msg":"ok","data":null})", {"1", "ok", ""}, {}},
      {R"({"code":7,"msg":"no stamina","data":[1,2]})", {}, {"7", "no stamina", "[1,2]"}},
  };
  for (const auto& c : cases) {
    server.Route("/user/info", {200, "OK", "application/json", c.body});
    Outcome out;
    Make("user/info", out)->Send();
    ASSERT_TRUE(FramesUntil([&] { return out.finished == 1; }, c.body));
    EXPECT_EQ(out.success, c.success) << c.body;
    EXPECT_EQ(out.fail, c.fail) << c.body;
    // The base URL already ends in a slash, which is why request paths are given without a leading
    // one.
    EXPECT_TRUE(log.Contains(std::string("成功响应:") + server.baseUrl() + "user/info,响应数据:" + c.body));
  }
}

TEST_F(RequestUtilsTest, FailureCodeWithoutOnFailLogsTheMessageAndStillFinishes) {
  server.Route("/x", {200, "OK", "application/json", R"({"code":0,"msg":"服务器忙"})"});
  Outcome out;
  Make("x", out, true, false)->Send();
  ASSERT_TRUE(FramesUntil([&] { return out.finished == 1; }, "finished"));
  EXPECT_EQ(log.Count("服务器忙"), 1u);
  EXPECT_TRUE(out.success.empty());
}

TEST_F(RequestUtilsTest, SendsTheFormWithItsHeadersAndLogsTheUrl) {
  server.Route("/shop/buy", {200, "OK", "application/json", R"({"code":1,"msg":"ok"})"});
  Outcome out;
  auto req = Make("shop/buy", out);
  req->MethodType = engine::net::HttpMethod::POST;
  req->Fields = std::map<std::string, std::string>{{"item", "song 3"}, {"count", "1"}};
  req->Send();
  // Checked before any frame is stepped: Send itself logs the start line.
  EXPECT_EQ(log.Count("开始请求:" + server.baseUrl() + "shop/buy"), 1u);
  ASSERT_TRUE(FramesUntil([&] { return out.finished == 1; }, "finished"));
  ASSERT_EQ(server.requests().size(), 1u);
  const auto seen = server.requests()[0];
  EXPECT_EQ(seen.method, "POST");
  // Fields is a std::map, so the form is written in key order, count before item, whatever order
  // the initializer uses; form encoding turns the space into a plus.
  EXPECT_EQ(seen.body, "count=1&item=song+3");
  EXPECT_EQ(seen.headers.at("content-type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(seen.headers.at("version"), engine::Application::version());
}

TEST_F(RequestUtilsTest, TimeoutTellsThePlayerOnlyInSynchronousModeAndRemovesTheMask) {
  HttpTestResponse stall;
  stall.stallBeforeHeaders = true;
  server.Route("/slow", stall);
  // Send returns at once in both modes; synchronous here means that a mask covers the screen and a
  // time-out opens a dialog.
  for (bool async : {false, true}) {
    Outcome out;
    Make("slow", out, async)->Send();
    Frames(1);
    EXPECT_EQ(MaskShown(), !async);
    ASSERT_TRUE(FramesUntil([&] { return out.finished == 1; }, "timed out"));
    // A time-out reports neither success nor failure, so OnFinished is the one callback a caller
    // can rely on for clean-up.
    EXPECT_TRUE(out.success.empty() && out.fail.empty());
    Frames(2);
    EXPECT_FALSE(MaskShown());
    EXPECT_EQ(TipText(), async ? "" : RequestUtils::kTimeoutText) << (async ? "async" : "sync");
    // The dialog has to be closed here, or the asynchronous pass would find its text and fail.
    if (!async) {
      ASSERT_TRUE(engine::UI::Click("Canvas/TipsPanel(Clone)/OneButton/OKButton"));
    }
    Frames(1);
  }
}

TEST_F(RequestUtilsTest, HttpErrorShowsTheDialogAnd401WipesSettingsAndQuitsWhenClosed) {
  server.Route("/e500", {500, "Internal Server Error", "text/plain", "boom"});
  server.Route("/e401", {401, "Unauthorized", "text/plain", "who are you"});
  // The order matters: the quit request is not cleared between passes, so with 401 first the 500
  // pass would see it still set.
  for (int status : {500, 401}) {
    engine::PlayerPrefs::SetInt("Pysical", 12);
    Outcome out;
    Make("e" + std::to_string(status), out)->Send();
    ASSERT_TRUE(FramesUntil([&] { return out.finished == 1; }, "finished"));
    EXPECT_TRUE(log.Contains("失败响应:" + server.baseUrl() + "e" + std::to_string(status) + ",错误信息:"));
    EXPECT_EQ(TipText(), RequestUtils::kFailedText);
    EXPECT_TRUE(engine::PlayerPrefs::HasKey("Pysical")) << "nothing happens before the dialog is closed";
    ASSERT_TRUE(engine::UI::Click("Canvas/TipsPanel(Clone)/OneButton/OKButton"));
    // Closing the dialog is what triggers the 401 rule: settings are wiped and quitting is
    // requested, while after a 500 the key survives.
    Frames(1);
    EXPECT_EQ(engine::PlayerPrefs::HasKey("Pysical"), status != 401) << status;
    EXPECT_EQ(engine::Application::quitRequested(), status == 401) << status;
  }
  EXPECT_TRUE(log.Contains("错误信息:Internal Server Error。boom"));
}

TEST_F(RequestUtilsTest, NoServerAtAllShowsTheFailureDialogWithoutTheUnauthorizedRule) {
  // Nothing is expected to listen on this port, so the connection fails and there is no HTTP
  // status to compare with 401. TearDown restores the host.
  RequestUtils::SetHost("http://127.0.0.1:1/");
  engine::PlayerPrefs::SetInt("Pysical", 12);
  Outcome out;
  Make("x", out)->Send();
  ASSERT_TRUE(FramesUntil([&] { return out.finished == 1; }, "finished"));
  EXPECT_EQ(TipText(), RequestUtils::kFailedText);
  ASSERT_TRUE(engine::UI::Click("Canvas/TipsPanel(Clone)/OneButton/OKButton"));
  EXPECT_TRUE(engine::PlayerPrefs::HasKey("Pysical"));
  EXPECT_FALSE(engine::Application::quitRequested());
}

TEST_F(RequestUtilsTest, ABodyThatIsNotAnEnvelopeIsLoggedAndCallsNeitherOutcome) {
  // The status is 200, so the request succeeds as HTTP and fails only when the body is parsed.
  server.Route("/html", {200, "OK", "text/html", "<html>proxy login</html>"});
  Outcome out;
  Make("html", out)->Send();
  ASSERT_TRUE(FramesUntil([&] { return out.finished == 1; }, "finished"));
  EXPECT_TRUE(out.success.empty() && out.fail.empty());
  EXPECT_TRUE(log.Contains("响应数据无法解析"));
}

}  // namespace
