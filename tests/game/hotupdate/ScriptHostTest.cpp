/*
 * Drives the script host from a signed Lua bundle in writable storage to the callbacks that run
 * each frame. A typical test stores the bundle, starts the update scene, lets frames pass and then
 * looks at the log, at Lua globals or at the host's fields. The bundle has to be stored before the
 * scene is entered, because entry is when scripts are opened and gameInit runs. The second fixture
 * adds asset bundles and lets the scripts call the host, with restarts, quitting and forwarded
 * frames taking effect a frame later. Lua globals can be read only while the script environment
 * exists, so what happens at its end is checked through the log.
 */
#include <gtest/gtest.h>

#include "UpdateFlowFixture.h"
#include "WavBytes.h"
#include "engine/core/Time.h"

extern "C" {
#include <lua.h>
}

namespace fs = std::filesystem;

namespace {

// The script host with the update check off: scripts come from a bundle
// already in writable storage, as after an update.
class ScriptHostTest : public UpdateFlowTest {
protected:
  // With the check off, entering the scene goes straight to the stored scripts. A test that resets
  // the game has to switch it off again before entering.
  void SetUp() override {
    UpdateFlowTest::SetUp();
    game::_instance().NEED_CHECK_UPDATE = false;
  }
  // Stored as an update stores them: the bundle and its signature, by
  // `signer` (the publisher's key unless told) for resource version `version`.
  void InstallScripts(const std::map<std::string, std::string>& modules, const std::string& version = "1",
                      const std::string* signer = nullptr) {
    // Each module becomes a text asset of one bundle. The digest is computed from the file as
    // written, and the signature covers version and digest together, so changing either one makes
    // it fail.
    engine::AssetBundleWriter w;
    for (const auto& [name, text] : modules) w.Add(name, engine::AssetKind::Text, text, ".lua");
    ASSERT_TRUE(w.Write(persistent / "script.data"));
    const std::string digest = engine::crypto::ToHex(engine::crypto::Sha256(ReadFile(persistent / "script.data")));
    const std::string signature =
        engine::crypto::Sign(signer ? *signer : keys.privateKey, UpdateCheck::SignedScriptMessage(version, digest));
    // The raw signature is binary, so it is stored as Base64 to fit into JSON.
    const nlohmann::json sig = {{"version", version}, {"signature", engine::crypto::Base64Encode(signature)}};
    WriteFile(persistent / "script.data.sig", sig.dump());
  }
  // The string is copied before the pop, because Lua may free it once it is off the stack. A nil
  // global reads as an empty string, and the environment must be alive.
  static std::string Global(const char* name) {
    lua_State* L = scriptLoader::_scriptEnv->state();
    lua_getglobal(L, name);
    const char* s = lua_tostring(L, -1);
    std::string out = s ? s : "";
    lua_pop(L, 1);
    return out;
  }
};

// Each callback appends its name and a semicolon to calls, which makes their order readable as one
// string. gameExit prints instead, because the environment and its globals are gone after
// quitting. There is no gameUpdate, and the first test relies on that.
const char* kRecorder = R"(
calls = ""
local function note(s) calls = calls .. s .. ";" end
function gameInit() note("init") end
function gameEnterScene() note("enter") end
function gameLateUpdate() note("late") end
function OnAppPause(p) note("pause " .. tostring(p)) end
function gameCsMsg(m) note("msg " .. m) end
function gameExit() print("scripts exit") end
)";

TEST_F(ScriptHostTest, FirstEntryLoadsTheScriptsThenASecondHostSceneOnlyEntersIt) {
  InstallScripts({{"game", kRecorder}});
  StartUpdateScene();
  Frames(1);
  EXPECT_TRUE(game::_instance()._isInitFlag);
  // "init;" and "enter;" make 11 characters. The comparison stops there because late updates may
  // already have added more.
  EXPECT_EQ(Global("calls").substr(0, 11), "init;enter;");
  EXPECT_FALSE(game::_instance().init()) << "init runs once";
  EXPECT_FALSE(game::_instance().lGameUpdate) << "a script set without gameUpdate";
  Frames(3);  // frames run without it and still tick the environment
  // No frame runs between these three calls, so their entries stand next to each other; a frame
  // would put "late;" among them.
  game::_instance().onAppPause(true);
  game::_instance().sendMsgL("hello");
  game::_instance().enterScene("Second", nullptr, nullptr);
  EXPECT_NE(Global("calls").find("pause true;msg hello;enter;"), std::string::npos) << Global("calls");
  // The search starts at position 1 to skip the one init entry at the very beginning.
  EXPECT_EQ(Global("calls").find("init;", 1), std::string::npos) << "no second gameInit";
}

// The last part of a module name selects the asset, while Lua's require caches by the full name.
// The second ui.motd therefore runs nothing, but other.motd runs the same text again: reads goes
// from 1 to 2 and the text becomes "flat 2".
TEST_F(ScriptHostTest, ModulesShareOneFlatNamespaceAndAreReadOnce) {
  InstallScripts({{"game", "require('ui.motd') require('ui.motd') require('other.motd') text = motd_text"},
                  {"motd", "reads = (reads or 0) + 1 motd_text = 'flat ' .. reads"}});
  StartUpdateScene();
  Frames(1);
  EXPECT_EQ(Global("text"), "flat 2") << "ui.motd and other.motd are two module names of one asset";
  EXPECT_EQ(scriptLoader::bundleReads, 3) << "game, ui.motd and other.motd, each read once";
}

TEST_F(ScriptHostTest, LoadSceneAcceptsOnlyItsThreeNames) {
  // Registered before the scripts start, since gameInit asks for this scene as soon as it runs.
  // "Shop" is refused with a log line and does not stop the script from asking for "Main" next.
  engine::SceneManager::RegisterDocument("MainScene", R"({"objects":[{"name":"MainMarker"}]})");
  InstallScripts({{"game", "function gameInit() game.LoadScene('Shop') game.LoadScene('Main') end"}});
  StartUpdateScene();
  ASSERT_TRUE(FramesUntil([] { return engine::GameObject::Find("MainMarker") != nullptr; }, "MainScene"));
  EXPECT_EQ(log.Count("load scene:Shop is not exit!"), 1u);
  EXPECT_EQ(game::_instance()._needLoadSceneName, "MainScene");
  EXPECT_FLOAT_EQ(game::_instance().getLoadScenePro(), 1.0f);
}

TEST_F(ScriptHostTest, GoSceneFillsTheBarInAboutNineTenthsOfASecondOrGoesAtOnceWhenNearlyFull) {
  for (float start : {0.95f, 0.0f}) {
    FreshStart();
    // Set again in each round, after the fresh start and before the scene is entered.
    game::_instance().NEED_CHECK_UPDATE = false;
    sceneMono* mono = StartUpdateScene();
    Frames(1);
    mono->updateInfoSlider->SetValue(start);
    mono->EndUpdate();
    int frames = 0;
    // The predicate counts its own calls, one per frame. From an empty bar, about 54 frames at 60
    // per second make 0.9 s, and the tolerance allows 48 to 60; from 0.95 the wait is skipped.
    ASSERT_TRUE(FramesUntil(
        [&] {
          ++frames;
          return Arrived();
        },
        "the next scene"));
    if (start > 0.9f)
      EXPECT_LE(frames, 4) << "activates on its first step";
    else
      EXPECT_NEAR(frames / 60.0, 0.9, 0.1);
  }
}

TEST_F(ScriptHostTest, QuitEndsTheScriptsAndTheNextEntryStartsOver) {
  InstallScripts({{"game", kRecorder}});
  StartUpdateScene();
  Frames(1);
  // Quitting runs gameExit once, then drops the environment and the stored callbacks and clears
  // the init flag, so the next entry is treated as a first one.
  game::_instance().onAppQuit();
  EXPECT_EQ(log.Count("scripts exit"), 1u);
  EXPECT_FALSE(game::_instance()._isInitFlag);
  EXPECT_FALSE(scriptLoader::_scriptEnv);
  EXPECT_FALSE(game::_instance().lGameInit);
  log.Clear();
  // With the check switched on, the new entry must begin with the update check. The server's files
  // and the shipped version file are in place before it starts.
  game::_instance().NEED_CHECK_UPDATE = true;
  Publish(serverDir, 1, {});
  ShipVersionFileOf(serverDir);
  game::_instance().enterScene("Update", nullptr, nullptr);
  EXPECT_TRUE(log.Contains("NEED_CHECK_UPDATE UpdateCheck._instance.init()"));
}

// The published version contains no files, so no script bundle ever arrives. Both the missing
// bundle and the missing game module are logged, and the next scene is reached all the same.
TEST_F(ScriptHostTest, WithoutAScriptBundleTheGameStillGoesOn) {
  game::_instance().NEED_CHECK_UPDATE = true;
  Publish(serverDir, 1, {});
  ShipVersionFileOf(serverDir);
  StartUpdateScene();
  ASSERT_TRUE(FramesUntil(Arrived, "the next scene"));
  EXPECT_TRUE(log.Contains("没有脚本包 script.data"));
  EXPECT_TRUE(log.Contains("module 'game' not found"));
}

// What is in writable storage may have been replaced since the update stored
// it: every opening checks the bundle again, and one that fails runs nothing.
TEST_F(ScriptHostTest, AStoredScriptBundleIsCheckedEveryTimeItIsOpened) {
  // A valid key pair that is not the publisher's: the signature is well formed and still has to be
  // refused.
  const std::string strangerKey = engine::crypto::GenerateSigningKeyPair().privateKey;
  const char* kRuns = "function gameInit() print('stored scripts run') end";
  struct Case {
    const char* what;
    std::function<void()> tamper;
    const char* why;  // empty: the bundle runs
  };
  const Case cases[] = {
      {"as stored", [] {}, ""},
      {"signed with another key",
       [&] {
         // The scripts are the same as in the good bundle; the signer is the one difference.
         InstallScripts({{"game", kRuns}}, "1", &strangerKey);
       },
       "the signature does not match the bundle and the publisher's key"},
      {"another bundle copied over a good one",
       [&] {
         // The good signature is read before InstallScripts overwrites it, then written back
         // beside the new bundle. It covers the digest of the old bundle, so the pair no longer
         // matches.
         const std::string sig = ReadFile(persistent / "script.data.sig");
         InstallScripts({{"game", "function gameInit() print('copied') end"}});
         WriteFile(persistent / "script.data.sig", sig);
       },
       "the signature does not match the bundle and the publisher's key"},
      {"without its signature", [&] { fs::remove(persistent / "script.data.sig"); }, "no signature"},
      {"signed for an older resource version than installed",
       [&] {
         // Here the signature itself is valid. The refusal comes from comparing its version 3 with
         // the installed 4, which keeps an old signed bundle from being put back.
         InstallScripts({{"game", kRuns}}, "3");
         WriteFile(persistent / "version.txt", R"({"a__version_num":"4"})");
       },
       "older than the installed 4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case starts from a good bundle and signature with no installed version on file, and
    // tamper() then changes one thing. The log is cleared and the game reset, so neither lines nor
    // open scripts carry over from the case before.
    fs::remove(persistent / "version.txt");
    InstallScripts({{"game", kRuns}});  // as the update stored it
    c.tamper();
    log.Clear();
    game::ResetForTests();
    game::_instance().NEED_CHECK_UPDATE = false;
    game::_instance().enterScene("Update", nullptr, nullptr);
    if (*c.why == 0) {
      EXPECT_TRUE(log.Contains("stored scripts run"));
      EXPECT_FALSE(log.Contains("校验失败"));
    } else {
      // Logging the failure is not enough: no line from either script text may appear, which shows
      // that the check comes before any script runs.
      EXPECT_FALSE(log.Contains("stored scripts run")) << "the failed bundle ran";
      EXPECT_FALSE(log.Contains("copied")) << "the failed bundle ran";
      EXPECT_TRUE(log.Contains("脚本包 script.data 校验失败")) << "the failure is logged";
      EXPECT_TRUE(log.Contains(c.why));
      EXPECT_FALSE(scriptLoader::_scriptAb) << "the bundle is not kept open";
    }
  }
}

TEST_F(ScriptHostTest, AnEndlessCallbackIsStoppedEveryFrameWhileTheGameRunsOn) {
  // Lets the endless loop be cut off after a million instructions, so each frame ends soon.
  engine::script::ScriptLimits::instructionBudget = 1'000'000;
  InstallScripts({{"game", R"(
    function gameUpdate() while true do end end
    function gameLateUpdate() late = (late or 0) + 1 end
  )"}});
  StartUpdateScene();
  Frames(5);
  // A line counts when it starts with the callback's name and also gives the budget as the reason;
  // the bool then adds 1. Of the five frames, at least four must have such a line, so the callback
  // is tried again after being stopped.
  size_t stopped = 0;
  for (const std::string& line : log.Lines())
    stopped +=
        line.rfind("Lua error in gameUpdate", 0) == 0 && line.find("instruction budget exceeded") != std::string::npos;
  EXPECT_GE(stopped, 4u) << "stopped in every frame, with a log line each time";
  lua_State* L = scriptLoader::_scriptEnv->state();
  lua_getglobal(L, "late");
  // If the late callback had never run, the global would be nil, which lua_tointeger turns into 0.
  EXPECT_GE(lua_tointeger(L, -1), 4) << "the other callbacks still run";
  lua_pop(L, 1);
}

// A raise outside any protected call (here forced: an unprotected call of a
// script function that errors, as a host bug would make) breaks the script
// runtime. The game sets the downloaded scripts aside and goes on in the
// same run; the next start runs without them.
TEST_F(ScriptHostTest, ABrokenScriptRuntimeIsSetAsideAndTheGameGoesOnWithoutTheDownloadedScripts) {
  InstallScripts({{"game", R"(
    function gameInit() print("downloaded scripts run") end
    function gameUpdate() frames = (frames or 0) + 1 end
    function boom() error("kaput") end
  )"}});
  sceneMono* mono = StartUpdateScene();
  // The scripts must have run by now, since boom exists only after the module was loaded.
  Frames(2);
  ASSERT_TRUE(log.Contains("downloaded scripts run"));
  // lua_call, unlike lua_pcall, catches nothing, so the error leaves Lua's protected calls
  // altogether. HostSide reports this by returning false instead of letting the process end.
  const bool survived = scriptLoader::_scriptEnv->HostSide([](lua_State* L) {
    lua_getglobal(L, "boom");
    lua_call(L, 0, 0);
  });
  EXPECT_FALSE(survived);
  EXPECT_TRUE(log.Contains("an error outside any protected call"));
  EXPECT_TRUE(log.Contains("kaput"));
  EXPECT_TRUE(log.Contains("脚本包 script.data 使脚本环境无法继续，已停用，使用内置脚本"));
  // The bundle is renamed, not deleted. Under the new name the next start no longer finds it, so
  // the same failure cannot come back with every start.
  EXPECT_FALSE(fs::exists(persistent / "script.data"));
  EXPECT_TRUE(fs::exists(persistent / "script.data.disabled"));
  Frames(2);
  EXPECT_FALSE(scriptLoader::_scriptEnv) << "the broken runtime is gone";
  mono->EndUpdate();
  ASSERT_TRUE(FramesUntil(Arrived, "the next scene"));

  // A second start from the same storage: the log is cleared so that the line from the first run
  // cannot be mistaken for a new one.
  log.Clear();
  game::ResetForTests();
  game::_instance().NEED_CHECK_UPDATE = false;
  StartUpdateScene();
  Frames(2);
  EXPECT_FALSE(log.Contains("downloaded scripts run"));
  EXPECT_TRUE(log.Contains("没有脚本包 script.data"));
}

TEST_F(ScriptHostTest, ScriptsChangeWhatTheSceneShowsAndReadTheirConfiguration) {
  // Set before the scene starts because gameEnterScene reads the season. The text that is not JSON
  // leaves the first map in place, so "winter" is still found.
  game::_instance().setSConfigDic(R"({"season":"winter"})");
  game::_instance().setSConfigDic("not json");  // ignored: the old map stays
  InstallScripts({{"game", R"(
    function gameEnterScene()
      game.SetText("Canvas/UpdateInfo", "season " .. game.getConfig("season"))
      game.SetColor("Canvas/UpdateInfo", "#9BF7FF")
      game.set("DEBUG_FLAG", false)
      flag = tostring(game.get("DEBUG_FLAG")) .. " " .. game.get("CsCodeVersion")
    end
  )"}});
  StartUpdateScene();
  Frames(1);
  EXPECT_EQ(InfoText(), "season winter");
  EXPECT_EQ(Global("flag"), "false 11.0");
  EXPECT_FALSE(game::_instance().DEBUG_FLAG);
  // Applying Encrypt twice with the same key gives the text back, also for characters of several
  // bytes.
  EXPECT_EQ(scriptLoader::Encrypt("k3y", scriptLoader::Encrypt("k3y", "节奏 text")), "节奏 text");
}

}  // namespace

namespace {

// The bridge as scripts use it: every call on `game` and `ResourceManager`
// made from Lua, with what it gives back checked from the host's side.
class ScriptBridgeTest : public ScriptHostTest {
protected:
  // Every bundle is named in lower case after the last part of the path the script asks for:
  // "Items/Coin" finds coin.data. Each holds a single asset of the same name.
  void SetUp() override {
    ScriptHostTest::SetUp();
    auto bundle = [&](const std::string& name, engine::AssetKind kind, const std::string& bytes, const char* ext) {
      engine::AssetBundleWriter w;
      w.Add(name, kind, bytes, ext);
      ASSERT_TRUE(w.Write(persistent / (name + ".data")));
    };
    bundle("coin", engine::AssetKind::Prefab, R"({"name":"Coin"})", ".prefab");
    bundle("shiny", engine::AssetKind::Material, R"({"shader":"Unlit/Color"})", ".mat");
    // Nine bytes of plain text; the script's texture check expects exactly this size.
    bundle("icon", engine::AssetKind::Sprite, "PNG-BYTES", ".png");
    bundle("song01", engine::AssetKind::Audio, WavBytes(0.25f), ".wav");
    bundle(
        "turns", engine::AssetKind::Text,
        R"({"actionEnum":0,"nodeTime":0,"CameraActions":[{"actionEnum":1,"nodeTime":3,"roundCount":1,"totalTime":2}]})",
        ".json");
  }
  static std::string Result(const char* key) {
    lua_State* L = scriptLoader::_scriptEnv->state();
    lua_getglobal(L, "results");
    std::string out = "<none>";
    if (lua_istable(L, -1)) {
      lua_getfield(L, -1, key);
      if (const char* s = lua_tostring(L, -1)) out = s;
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return out;
  }
};

// Results are stored as text through tostring, so the host can compare them all as strings. Calls
// that must be refused are wrapped in "not pcall", where "true" means that the call raised an
// error; without pcall the error would end gameEnterScene and leave the later results missing.
const char* kBridgeUser = R"(
results = {}
local function put(k, v) results[k] = tostring(v) end
function gameEnterScene()
  local root = game.get("_rootTrans")
  put("root", root:name())
  put("mono", game.get("_sceneMono"):kind())
  put("rm", game.get("_resourceManager") == ResourceManager._instance())
  game.set("_sConfigDic", {edition = "winter", colour = "#9BF7FF"})
  put("dic", game.getConfig("edition") .. " " .. game.get("_sConfigDic").colour)
  put("badDic", not pcall(game.set, "_sConfigDic", {edition = 7}))
  put("asyncNow", ResourceManager.getResourceAudioAsync("Music/Song01", false, function(c)
    put("async", string.format("%.2f", c:length()))
  end))
  local coin = ResourceManager.getResourceObj("Items/Coin", false, false)
  put("coin", coin:kind() .. " " .. coin:name())
  local placed = coin:instantiate(root)
  put("placed", placed:name() .. " under " .. placed:transform():parent():name())
  put("generic", ResourceManager.getResource("obj", "Items/Coin", false, false, false):kind())
  put("badKind", not pcall(ResourceManager.getResource, "sound", "Items/Coin", false, false, false))
  put("mat", ResourceManager.getResourceMat("Looks/Shiny", false):name())
  put("sprite", ResourceManager.getResourceSprite("Art/Icon", false):kind())
  put("texture", ResourceManager.getResourceTexture("Art/Icon", false):byteSize())
  local cams = ResourceManager.getResourceSongData("Camera/Turns", false)
  put("cams", #cams .. " " .. cams[1].actionEnum .. " " .. cams[1].totalTime)
  put("clip", string.format("%.2f %d", ResourceManager.getResourceAudio("Music/Song01", false):length(),
      ResourceManager.getResourceAudio("Music/Song01", false):frequency()))
  game.runRoutine(function()
    put("routine", "started")
    coroutine.yield(0.5)
    put("routine", "after half a second")
    put("gone", placed:exists())
  end)
  ResourceManager.desObj(placed)
  put("typed", not pcall(ResourceManager.desObj, "Coin"))
  game.onAppPause(true)
  put("init", game.init())
end
function OnAppPause(p) put("pause", p) end
)";

TEST_F(ScriptBridgeTest, EveryCallOfTheBridgeWorksFromAScript) {
  InstallScripts({{"game", kBridgeUser}});
  StartUpdateScene();
  Frames(1);
  ASSERT_TRUE(scriptLoader::_scriptEnv);
  // Expected texts as Lua prints them. For cams, "1 1 2.0" is one action, its actionEnum 1 and its
  // totalTime 2 as a floating-point number. init gives false because the host is already
  // initialised when gameEnterScene runs.
  const std::pair<const char*, const char*> expected[] = {
      {"root", "UpdateHost"},
      {"mono", "sceneMono"},
      {"rm", "true"},
      {"dic", "winter #9BF7FF"},
      {"badDic", "true"},
      {"coin", "Prefab Coin"},
      {"placed", "Coin(Clone) under UpdateHost"},
      {"generic", "Prefab"},
      {"badKind", "true"},
      {"mat", "shiny"},
      {"sprite", "Image"},
      {"texture", "9"},
      {"cams", "1 1 2.0"},
      {"clip", "0.25 22050"},
      {"asyncNow", "nil"},
      {"typed", "true"},
      {"init", "false"},
  };
  for (const auto& [key, value] : expected) EXPECT_EQ(Result(key), value) << key;
  // The refused table with edition = 7 was set after the good one, so finding "winter" also shows
  // that a refused map changes nothing.
  EXPECT_EQ(game::_instance()._sConfigDic.at("edition"), "winter") << "the map is written, not a copy";
  EXPECT_EQ(Result("routine"), "started");
  Frames(2);
  EXPECT_EQ(Result("pause"), "true") << "the pause reached the scripts the next frame";
  EXPECT_EQ(engine::GameObject::Find("UpdateHost/Coin(Clone)"), nullptr) << "desObj destroyed it";
  // Together with the two frames above this makes 32 frames, about 0.53 s, just past the half
  // second for which the routine yielded.
  Frames(30);
  EXPECT_EQ(Result("routine"), "after half a second");
  EXPECT_EQ(Result("gone"), "false") << "a handle to a destroyed object reads as gone";
  // The bundle opens on a worker: its answer comes once the file is read.
  EXPECT_TRUE(StepUntilRealTime([] { return Result("async") != "<none>"; }, 10.0, "the clip's answer"));
  EXPECT_EQ(Result("async"), "0.25");
  EXPECT_FALSE(log.Contains("Lua error")) << log.Lines().back();
}

// The entry points that restart or end the scripts take effect the next
// frame, outside the script that asked.
TEST_F(ScriptBridgeTest, ScriptsRestartEnterAndQuitTheHostTheNextFrame) {
  // Each message makes one request and then prints "asked". That line shows that the request
  // returned and the script was not torn down while it was still running.
  InstallScripts({{"game", R"(
    function gameInit() print("bridge: init") end
    function gameEnterScene() print("bridge: enter") end
    function gameExit() print("bridge: exit") end
    function gameCsMsg(m)
      if m == "restart" then game.scriptGameStart(true) end
      if m == "enter" then game.enterScene("Second", game.get("_rootTrans"), game.get("_sceneMono")) end
      if m == "quit" then game.onAppQuit() end
      print("bridge: asked " .. m)
    end
  )"}});
  StartUpdateScene();
  Frames(1);
  struct Step {
    const char* message;
    const char* line;
    size_t count;
  };
  // The counts are totals since the start. Init goes from 1 to 2 with the restart; the restart
  // also enters the scene, so the later enter request brings that line to 3. Exit stays at 1 in
  // the end, since the restart does not run gameExit. The steps build on each other and have to
  // keep this order.
  for (const Step& s :
       {Step{"restart", "bridge: init", 2}, Step{"enter", "bridge: enter", 3}, Step{"quit", "bridge: exit", 1}}) {
    SCOPED_TRACE(s.message);
    const size_t before = log.Count(s.line);
    game::_instance().sendMsgL(s.message);
    // Unchanged right after the message, and raised only once the next frame has run.
    EXPECT_EQ(log.Count(s.line), before) << "not inside the asking script";
    EXPECT_EQ(log.Count(std::string("bridge: asked ") + s.message), 1u) << "the script ran on";
    Frames(1);
    EXPECT_EQ(log.Count(s.line), s.count);
  }
  EXPECT_EQ(game::_instance()._sceneName, "") << "quit forgets the scene";
  EXPECT_FALSE(game::_instance()._isInitFlag);
  EXPECT_FALSE(scriptLoader::_scriptEnv);
}

// The frame forwarders, asked for by a script, reach the scripts' callbacks
// once each the next frame, besides the host component's own calls.
TEST_F(ScriptBridgeTest, ScriptsForwardFramesThroughTheHost) {
  InstallScripts({{"game", R"(
    counts = {update = 0, late = 0, fixed = 0}
    function gameUpdate() counts.update = counts.update + 1 end
    function gameLateUpdate() counts.late = counts.late + 1 end
    function gameFixedUpdate() counts.fixed = counts.fixed + 1 end
    function gameCsMsg(m)
      for _ = 1, 3 do game.frameUpdate() game.lateFrameUpdate() game.physicsUpdate() end
    end
  )"}});
  StartUpdateScene();
  Frames(2);
  // Reads one counter from the Lua table; the pop of 2 removes both the field and the table.
  auto count = [](const char* key) {
    lua_State* L = scriptLoader::_scriptEnv->state();
    lua_getglobal(L, "counts");
    lua_getfield(L, -1, key);
    const lua_Integer n = lua_tointeger(L, -1);
    lua_pop(L, 2);
    return n;
  };
  // Taken as a baseline because the host has already run some frames, so the checks below compare
  // differences.
  const lua_Integer update = count("update"), late = count("late"), fixed = count("fixed");
  game::_instance().sendMsgL("forward");
  EXPECT_EQ(count("update"), update) << "nothing runs inside the asking script";
  // One frame of 1/60 s: one Update and LateUpdate of the host, and a physics
  // step only when the 0.02 s accumulator is due; the three asked for come on top.
  const int fixedBefore = static_cast<int>(engine::Time::fixedTime / engine::Time::fixedDeltaTime + 0.5);
  Frames(1);
  const int fixedSteps = static_cast<int>(engine::Time::fixedTime / engine::Time::fixedDeltaTime + 0.5) - fixedBefore;
  // One call comes from the host's own frame and three from the script's loop. For the physics
  // callback, the host's share is the number of steps just measured, 0 or 1, because a frame of
  // 1/60 s is shorter than a step of 0.02 s.
  EXPECT_EQ(count("update"), update + 1 + 3);
  EXPECT_EQ(count("late"), late + 1 + 3);
  EXPECT_EQ(count("fixed"), fixed + fixedSteps + 3);
}

}  // namespace
