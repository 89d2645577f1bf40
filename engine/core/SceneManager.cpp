#include "engine/core/SceneManager.h"

#include <algorithm>
#include <map>
#include <optional>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/files/AtomicFile.h"

namespace engine {

namespace {
struct State {
  std::map<std::string, SceneManager::Builder> builders;
  Scene active{"", 0};
  int nextHandle = 1;
  std::vector<std::pair<int, std::function<void(const Scene&)>>> listeners;
  int nextListener = 1;
  // Frame-end systems of background loads still in progress.
  std::vector<int> asyncSystems;
  SceneManager::DocumentBuilder documentBuilder;
};
// Created on first use, so scenes can be registered even from static initialisers.
State& S() {
  static State s;
  return s;
}

std::filesystem::path ScenePath(const std::string& name) {
  return Application::contentPath() / "Scenes" / (name + ".scene.json");
}

// Builds the objects of a scene document into the active scene.
bool BuildFromText(const std::string& name, const std::optional<std::string>& text) {
  if (!text) {
    Log::Error("Scene '" + name + "' couldn't be loaded: no scene document");
    return false;
  }
  if (!S().documentBuilder) {
    Log::Error("Scene '" + name + "' couldn't be loaded: no reader of scene documents is installed");
    return false;
  }
  return S().documentBuilder(name, *text);
}

bool BuildFromDocument(const std::string& name) { return BuildFromText(name, ReadFileBytes(ScenePath(name))); }

bool Activate(const std::string& name) {
  State& s = S();
  World& world = World::Get();
  // A registered builder takes precedence over a document file of the same name.
  auto it = s.builders.find(name);
  bool fromDocument = it == s.builders.end();
  // An unknown name returns here, before the current scene has been touched.
  if (fromDocument && !std::filesystem::exists(ScenePath(name))) {
    Log::Error("Scene '" + name + "' couldn't be loaded because it has not been added to the build settings");
    return false;
  }
  const int oldHandle = s.active.handle;
  // Handles count up from 1 and Reset does not rewind them, so a handle is not reused and 0 can
  // mean no scene.
  Scene next{name, s.nextHandle++};
  world.DestroySceneObjects(oldHandle);
  s.active = next;
  world.SetActiveSceneHandle(next.handle);
  bool ok = true;
  if (fromDocument) {
    ok = BuildFromDocument(name);
  } else {
    // A builder made by RegisterDocument opens its own batch in BuildFromText, so batches nest
    // here.
    world.BeginBatch();
    it->second();
    world.EndBatch();
  }
  // Iterates over a copy, so a listener may add or remove listeners while it runs; such changes
  // count from the next activation.
  auto listeners = s.listeners;
  for (auto& [id, fn] : listeners) fn(next);
  return ok;
}

class SceneLoad : public AsyncOperation {
public:
  std::string name;
};
}  // namespace

void SceneManager::Register(const std::string& name, Builder builder) { S().builders[name] = std::move(builder); }

void SceneManager::RegisterDocument(const std::string& name, std::string documentJson) {
  S().builders[name] = [name, text = std::move(documentJson)] { BuildFromText(name, text); };
}

bool SceneManager::Exists(const std::string& name) {
  return S().builders.count(name) > 0 || std::filesystem::exists(ScenePath(name));
}

void SceneManager::LoadScene(const std::string& name) {
  // The name is looked up only when the activation runs, so an unknown one is logged then and not
  // here.
  World::Get().SetPendingActivation([name] { Activate(name); });
}

bool SceneManager::LoadSceneNow(const std::string& name) { return Activate(name); }

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(const std::string& name) {
  auto op = std::make_shared<SceneLoad>();
  op->name = name;
  if (!Exists(name)) {
    Log::Error("Scene '" + name + "' couldn't be loaded because it has not been added to the build settings");
    op->isDone = true;
    op->progress = 1.0f;
    return op;
  }
  // The scene is read and built when activation happens, so there is nothing
  // to wait for before it: the load stands ready at the end of the frame it
  // was asked in, and activates there unless its caller holds it (a splash
  // or a transition still playing). The load holds its operation itself: a
  // caller that drops the handle still gets its scene.
  auto id = std::make_shared<int>(0);
  auto stop = [id] {
    World::Get().RemoveSystem(*id);
    auto& systems = S().asyncSystems;
    systems.erase(std::remove(systems.begin(), systems.end(), *id), systems.end());
  };
  *id = World::Get().AddSystem(FramePhase::FrameEnd, [load = op, stop] {
    load->progress = 0.9f;
    if (!load->allowSceneActivation) return;
    World::Get().SetPendingActivation([load] {
      Activate(load->name);
      load->progress = 1.0f;
      load->isDone = true;
    });
    stop();
  });
  S().asyncSystems.push_back(*id);
  return op;
}

Scene SceneManager::GetActiveScene() { return S().active; }

// Drops the records kept here and destroys no objects itself. Both id counters keep counting, so a
// listener id from before the reset cannot remove a newer listener.
void SceneManager::Reset() {
  State& s = S();
  for (int id : s.asyncSystems) World::Get().RemoveSystem(id);
  s.asyncSystems.clear();
  s.active = Scene{"", 0};
  s.listeners.clear();
  // A scene registered in code stands in for its document only until the
  // next reset, so the documents are found again afterwards.
  s.builders.clear();
}

void SceneManager::SetDocumentBuilder(DocumentBuilder builder) { S().documentBuilder = std::move(builder); }

int SceneManager::AddLoadedListener(std::function<void(const Scene&)> listener) {
  int id = S().nextListener++;
  S().listeners.emplace_back(id, std::move(listener));
  return id;
}

void SceneManager::RemoveLoadedListener(int id) {
  auto& l = S().listeners;
  l.erase(std::remove_if(l.begin(), l.end(), [&](const auto& p) { return p.first == id; }), l.end());
}

}  // namespace engine
