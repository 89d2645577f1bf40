// SceneManager: scenes by name. A scene is built either from the document
// content/Scenes/<name>.scene.json ({"objects": [object documents]}) or from
// a builder function registered in code (tests, generated scenes).
// Loading replaces every object of the current scene except those kept
// with DontDestroyOnLoad; activation happens at the end of the frame.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "engine/core/Routine.h"

namespace engine {

struct Scene {
  std::string name;
  int handle = 0;
  bool IsValid() const { return handle > 0; }
};

class SceneLoadOperation;

class SceneManager {
public:
  using Builder = std::function<void()>;

  static void Register(const std::string& name, Builder builder);
  // A scene given as a document held in memory (same form as the files).
  static void RegisterDocument(const std::string& name, std::string documentJson);
  static bool Exists(const std::string& name);

  // Loads at the end of the current frame.
  static void LoadScene(const std::string& name);
  // Ready at the end of the frame it is asked in: progress holds at 0.9
  // until allowSceneActivation is true, then the scene activates at the end
  // of that frame and isDone becomes true.
  static std::shared_ptr<AsyncOperation> LoadSceneAsync(const std::string& name);
  // Builds and activates at once (start-up, tests).
  static bool LoadSceneNow(const std::string& name);

  static Scene GetActiveScene();
  // Unloads the active scene, cancels background loads and listeners, and
  // forgets every scene registered in code (a registered name may hide a
  // document of the same name; after a reset the document is used again).
  static void Reset();
  // Invoked after each scene activation with the new scene.
  static int AddLoadedListener(std::function<void(const Scene&)> listener);
  static void RemoveLoadedListener(int id);

  // How a scene document becomes objects: the asset loader reads object
  // documents (core cannot), and the engine's modules hand its reader in
  // here. It gets the scene's name and text, builds into the active scene,
  // and says whether the document was well formed. Kept across Reset.
  using DocumentBuilder = std::function<bool(const std::string& name, const std::string& text)>;
  static void SetDocumentBuilder(DocumentBuilder builder);
};

}  // namespace engine
