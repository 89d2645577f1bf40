// The script host: `game` (entry point of the hot-update flow, owner of the
// script callbacks, forwarder of frame, pause and quit events), `scriptLoader`
// (the Lua environment, modules read from the script bundle "script.data"
// with a cache and one flat namespace) and `sceneMono` (the component of the
// update scene that feeds engine events to `game`, shows the update screen
// and moves on to the next scene).
//
// Lifecycle: the first sceneMono to start calls game.init, which either runs
// the update check or starts the scripts. When the check ends without a new
// package being needed, the scripts load from the newest bundle and GoScene
// fills the bar and activates the next scene. Script callbacks are bound only
// by scriptGameStart; a callback the scripts do not define is skipped.
// Everything runs on the main thread.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/assets/AssetBundle.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/script/LuaEnv.h"

namespace engine {
class Image;
class Text;
class Slider;
class Transform;
}  // namespace engine

class sceneMono;
class ResourceManager;

class game {
public:
  using Callback = std::optional<engine::script::LuaEnv::Function>;

  static constexpr float CsCodeVersion = 11.0f;
  static constexpr float SCENE_X = 1280.0f;
  static constexpr float SCENE_Y = 720.0f;

  // The one instance, owned by the script host: made on first use (which is
  // when the class initialises), replaced whole by ResetForTests.
  static game& _instance();

  float SCENE_SCALE;
  // The shipped game checks for updates; tests and tools may switch it off.
  bool NEED_CHECK_UPDATE = true;
  bool DEBUG_FLAG = true;
  bool _isPhoneDevice = false, _isAndroid = false, _isIos = false, _isEditor = true;
  engine::ObjectRef<engine::Transform> _rootTrans;
  engine::ObjectRef<sceneMono> _sceneMono;
  std::string _sceneName;
  std::string _needLoadSceneName;
  std::shared_ptr<engine::AsyncOperation> _sceneLoadAsync;
  ResourceManager* _resourceManager = nullptr;
  Callback lGameInit, lGameEnterScene, lGameUpdate, lGameLateUpdate, lGameFixedUpdate, lGameExit, lGamePause, lGameMsg;
  std::string _sConfigJsonStr;
  std::map<std::string, std::string> _sConfigDic;
  bool _isInitFlag = false;

  game();
  game(const game&) = delete;
  game& operator=(const game&) = delete;

  void enterScene(const std::string& sceneName, engine::Transform* rootTrans, sceneMono* scene);
  bool init();
  void scriptGameStart(bool needEnterScene, std::function<void()> call);
  void frameUpdate();
  void lateFrameUpdate();
  void physicsUpdate();
  void onAppPause(bool pause);
  void onAppQuit();
  void QuitApp();
  void sendMsgL(const std::string& msg_strParam);
  void runRoutine(engine::Routine routine);
  void setSConfigDic(const std::string& str);
  void LoadScene(const std::string& lname);
  float getLoadScenePro() const;
  void clearRes();

  // Update check callbacks.
  void checkVersionUpdate();
  void SendHaveUpdate(int size);
  void startVersionUpdate();
  void SendUpdateTotalUpdateCount(int notUpdateFileCount, int totalUpdateFileCount);
  void SendNoUpdate();
  float getUpdateProgress() const;

  // Back to the state of a fresh process (tests).
  static void ResetForTests();

private:
  void ClearCallbacks();
  // Looks the instance up at every step: a reset during the load leaves
  // nothing behind that points at the old one.
  static engine::Routine LoadSceneRoutine(std::string sceneName);
};

class scriptLoader {
public:
  static std::unique_ptr<engine::script::LuaEnv> _scriptEnv;
  static constexpr bool _encryptFlag = false;
  static constexpr const char* _abName = "script.data";
  static std::shared_ptr<engine::AssetBundle> _scriptAb;
  static std::map<std::string, std::string> _codeDic;

  static void init();
  static void initAsync(std::function<void()> loadedCall);
  static void addLoader();
  static void update();
  static void exit();
  static std::string getAssetsText(const std::string& filename);
  static std::string Encrypt(const std::string& key, const std::string& str);
  static bool saveFile(const std::string& path, const std::string& info);
  static std::string getFile(const std::string& path);

  // Module reads from the bundle since the last exit (tests).
  static int bundleReads;
  // Changes whenever an environment is made or disposed: work a script left
  // for later (a routine, an answer) runs only in the environment it came from.
  static int generation;

private:
  static void OpenBundle();
  static void BindHost();
};

// The component of the update scene.
class sceneMono : public engine::Behaviour {
public:
  static constexpr const char* kUpdateOfferText = "Kb 资源需要更新 \n是否更新资源？";
  static constexpr const char* kUpdatingText = "正在更新资源   ";

  std::string _sceneName;
  engine::ObjectRef<engine::Text> updateInfoText;
  engine::ObjectRef<engine::Slider> updateInfoSlider;
  engine::ObjectRef<engine::Image> updateInfoFill;  // the bar's visible part, follows the slider
  int totalUpdateSize = 0;
  std::shared_ptr<engine::AsyncOperation> async;
  // The scene that follows the update screen.
  std::string nextScene = "GameLogoScene";
  // Set when nobody can answer the offer (headless runs): it is taken.
  static bool answerOfferAutomatically;

  static void RegisterType();

  void Start() override;
  void Update() override;
  void LateUpdate() override;
  void FixedUpdate() override;
  void OnApplicationPause(bool paused) override;
  void OnApplicationQuit() override;

  engine::RoutineHandle runRoutine(engine::Routine routine);
  void EndUpdate();
  void ShowResourceUpdate(int size);
  void UpdateTotalUpdateCount(int notUpdateFileCount, int totalUpdateFileCount);
  engine::Routine GoScene();
  float sliderValue() const;

private:
  void SetSlider(float value);
  bool goingOn_ = false;
};

// Tells the scripts that a scene opened (gameCsMsg(message)), so scenes other
// than the update scene can let the scripts change what they show; its root
// becomes game._rootTrans, where the scripts may place templates.
class ScriptSceneMessage : public engine::Behaviour {
public:
  std::string message;
  static void RegisterType();
  void Start() override;
};
