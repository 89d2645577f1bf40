// The update flow on a real local server: an update scene (a canvas with the
// progress text and bar, and sceneMono), a shipped version file in the app
// content folder, and server folders published the way kuvo-pack does.
#pragma once
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "HotUpdateFixture.h"
#include "ResourcePublisher.h"
#include "engine/core/SceneManager.h"
#include "engine/crypto/Crypto.h"
#include "engine/script/LuaEnv.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UI.h"
#include "hotupdate/UpdateCheck.h"
#include "hotupdate/game.h"
#include "resources/ResourceManager.h"

// Base for tests of the update flow. It keeps the client and the publisher on one key pair, resets
// the singletons around each test and offers helpers that step frames until the flow reaches a
// given point.
class UpdateFlowTest : public HotUpdateTest {
protected:
  void SetUp() override {
    HotUpdateTest::SetUp();
    // SetUp runs for every test, but the component type is registered once per process, hence the
    // static flag.
    static bool registered = false;
    if (!registered) {
      sceneMono::RegisterType();
      registered = true;
    }
    ResetHost();
    keys = engine::crypto::GenerateSigningKeyPair();
    // Set after ResetHost, so resetting UpdateCheck cannot undo it. Publish signs with the private
    // half of the same pair.
    UpdateCheck::trustedPublicKey = keys.publicKey;
    RegisterNextScene();
  }
  static void RegisterNextScene() {
    // The scene holds a single object, and Arrived() looks for its name to tell that the flow has
    // moved on.
    engine::SceneManager::RegisterDocument("AfterUpdateScene", R"({"objects":[{"name":"Arrived"}]})");
  }
  // As after the process ended: a clean engine and host, the same folders.
  static void FreshStart() {
    ResetHost();
    engine::ResetEngineState();
    // Registered again after the engine reset, so the update scene still has a next scene to go
    // to.
    RegisterNextScene();
  }
  void TearDown() override {
    ResetHost();
    // The script limits are global, so a test that changed them must not pass them on to the next.
    engine::script::ScriptLimits::Reset();
    HotUpdateTest::TearDown();
  }
  static void ResetHost() {
    game::ResetForTests();
    UpdateCheck::ResetForTests();
    ResourceManager::ResetForTests();
  }

  // A server folder: bundles from `bundles` (name -> {file -> bytes}), scripts
  // from `scripts` (module -> text), signed with the test key.
  void Publish(const std::filesystem::path& out, long long versionNum,
               const std::map<std::string, std::map<std::string, std::string>>& bundles,
               const std::map<std::string, std::string>& scripts = {}, const std::string& versionShow = "1.0.0") {
    // The input folders are named after the output, for example content-v1 for root/v1, so
    // publishing two sets does not mix their sources.
    const auto content = root / ("content-" + out.filename().string());
    const auto scriptDir = root / ("scripts-" + out.filename().string());
    // Old inputs are deleted first. Otherwise a second publish to the same folder would carry over
    // bundles that are no longer listed.
    std::filesystem::remove_all(content);
    std::filesystem::remove_all(scriptDir);
    std::filesystem::create_directories(content);
    for (const auto& [bundle, files] : bundles)
      for (const auto& [file, bytes] : files) WriteFile(content / bundle / file, bytes);
    for (const auto& [module, text] : scripts) WriteFile(scriptDir / (module + ".lua"), text);
    PublishOptions o;
    o.contentDir = content;
    // With no scripts the path stays empty, and the script folder is not created either.
    o.scriptsDir = scripts.empty() ? std::filesystem::path() : scriptDir;
    o.outDir = out;
    o.privateKey = keys.privateKey;
    o.updateUrl = server.baseUrl();
    o.versionNum = versionNum;
    o.versionShow = versionShow;
    std::string error;
    // A failed ASSERT leaves only this function. The calling test continues, so later checks may
    // fail as well.
    ASSERT_TRUE(PublishResources(o, &error)) << error;
  }
  // Ships `folder`'s version file as the app content's.
  void ShipVersionFileOf(const std::filesystem::path& folder) {
    WriteFile(streaming / "version.txt", ReadFile(folder / "version.txt"));
  }
  // Rewrites one entry of a version file.
  static void SetVersionEntry(const std::filesystem::path& file, const std::string& key, const std::string& value) {
    auto doc = nlohmann::ordered_json::parse(ReadFile(file));
    // An existing key keeps its place in the file, and a new one is added at the end.
    doc[key] = value;
    WriteFile(file, doc.dump(1));
  }
  static void EraseVersionEntry(const std::filesystem::path& file, const std::string& key) {
    auto doc = nlohmann::ordered_json::parse(ReadFile(file));
    doc.erase(key);
    WriteFile(file, doc.dump(1));
  }

  // The update scene, as the shipped scene lays it out.
  sceneMono* StartUpdateScene() {
    engine::GameObject* canvas = MakeCameraAndCanvas();
    engine::GameObject* text = engine::GameObject::Create("UpdateInfo");
    // The parent matters: InfoText and Bar find these objects by their path under Canvas.
    text->transform()->SetParent(canvas->transform());
    text->AddComponent<engine::RectTransform>();
    auto* label = text->AddComponent<engine::Text>();
    engine::GameObject* bar = engine::GameObject::Create("UpdateBar");
    bar->transform()->SetParent(canvas->transform());
    bar->AddComponent<engine::RectTransform>();
    auto* slider = bar->AddComponent<engine::Slider>();
    engine::GameObject* host = engine::GameObject::Create("UpdateHost");
    auto* mono = host->AddComponent<sceneMono>();
    // The fields are filled in before the caller steps a frame, so the component's first update
    // already sees its label, slider and next scene.
    mono->_sceneName = "Update";
    mono->updateInfoText = engine::ObjectRef<engine::Text>(label);
    mono->updateInfoSlider = engine::ObjectRef<engine::Slider>(slider);
    mono->nextScene = "AfterUpdateScene";
    return mono;
  }
  static std::string InfoText() {
    auto* go = engine::GameObject::Find("Canvas/UpdateInfo");
    // The object is gone once the next scene has loaded. The empty text, like the -1 from Bar,
    // lets a probe go on running then.
    return go ? go->GetComponent<engine::Text>()->text : "";
  }
  static float Bar() {
    auto* go = engine::GameObject::Find("Canvas/UpdateBar");
    return go ? go->GetComponent<engine::Slider>()->value() : -1.0f;
  }
  static bool OfferShown() { return engine::GameObject::Find("Canvas/TipsPanel(Clone)/TwoButton") != nullptr; }
  static bool Arrived() { return engine::GameObject::Find("Arrived") != nullptr; }

  bool WaitForStep(const char* what) {
    return FramesUntil([] { return UpdateCheck::_instance()->lastStep != -1; }, what);
  }
  bool WaitForOffer() {
    // Also ends when the flow finishes without asking, so a true result does not mean an offer is
    // on screen. Callers check OfferShown afterwards.
    return FramesUntil([] { return OfferShown() || UpdateCheck::_instance()->lastStep != -1; }, "the offer");
  }
  void AcceptOffer() { ASSERT_TRUE(engine::UI::Click("Canvas/TipsPanel(Clone)/TwoButton/OKButton")); }

  std::vector<std::string> FilesFetched() const {
    std::vector<std::string> out;
    for (const auto& r : server.requests())
      if (r.path != "/version.txt") out.push_back(r.path.substr(1));
    return out;
  }

  engine::crypto::SigningKeyPair keys;
};
