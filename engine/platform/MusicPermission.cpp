/*
 * Settles whether the music folder may be read, with one dialog serving the requests made while it
 * is open. A request that the policy or a stored grant decides is answered through PluginBridge's
 * queue; the others wait in a list. Both buttons, and a dialog that cannot be shown, end in
 * Answer, which stores a grant, closes the dialog and calls the waiting functions. Posted answers
 * arrive only if PluginBridge::RunPosted is being run.
 */
#include "engine/platform/MusicPermission.h"

#include <atomic>
#include <vector>

#include <fmt/format.h>

#include "engine/assets/Prefab.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/platform/MusicFinder.h"
#include "engine/platform/PluginBridge.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"

namespace engine {

namespace {

// Above every canvas of the game.
constexpr int kDialogSortingOrder = 1000;

struct PermissionState {
  // Read by the finder's worker too.
  std::atomic<MusicAccessPolicy> policy{MusicAccessPolicy::Refused};
  // No lock guards this list or the dialog handle, so Request, Answer and Reset have to stay on
  // the main thread.
  std::vector<std::function<void(bool)>> waiting;
  ObjectRef<GameObject> dialog;
};

PermissionState& State() {
  static PermissionState state;
  return state;
}

// The path itself is what a grant stores, so switching to another folder makes the old grant stop
// matching.
std::string FolderKey() { return MusicFinder::MusicFolder().string(); }

void Answer(bool granted) {
  if (granted && State().policy == MusicAccessPolicy::Ask)
    PlayerPrefs::SetString(MusicPermission::kSettingKey, FolderKey());
  Log::Info(fmt::format("music folder access {}: {}", granted ? "granted" : "refused", FolderKey()));
  // The list and the dialog handle are emptied before the callbacks run: a callback may call
  // Request again, which then fills a fresh list and opens a new dialog instead of changing the
  // vector being walked.
  auto waiting = std::move(State().waiting);
  State().waiting.clear();
  if (State().dialog) Object::Destroy(State().dialog.get());
  State().dialog = {};
  for (auto& w : waiting)
    if (w) w(granted);
}

// The dialog's keyboard: Left/Right (or Tab) move the focus between the two
// buttons, Enter presses the focused one, Escape refuses. The focused button
// is drawn brighter and a little larger.
class PermissionDialogKeys : public Behaviour {
public:
  ObjectRef<Button> allow, deny;
  bool allowFocused = true;

  void Update() override {
    if (Input::GetKeyDown(KeyCode::LeftArrow) || Input::GetKeyDown(KeyCode::RightArrow) ||
        Input::GetKeyDown(KeyCode::Tab))
      allowFocused = !allowFocused;
    ShowFocus();
    // Click leads to Answer, which destroys the object this component sits on, so it stays the
    // last step of Update.
    if (Input::GetKeyDown(KeyCode::Escape)) {
      if (deny) deny->Click();
    } else if (Input::GetKeyDown(KeyCode::Return)) {
      Button* focused = allowFocused ? allow.get() : deny.get();
      if (focused) focused->Click();
    }
  }
  void ShowFocus() {
    for (Button* b : {allow.get(), deny.get()}) {
      if (!b) continue;
      // True for one button at a time: with allowFocused false, deny gives false == false and gets
      // the focus.
      const bool focused = (b == allow.get()) == allowFocused;
      b->transform()->localScale = focused ? Vector3{1.08f, 1.08f, 1.0f} : Vector3{1.0f, 1.0f, 1.0f};
      if (GameObject* ring = FindChild(b->gameObject(), "Focus")) ring->SetActive(focused);
    }
  }
  static GameObject* FindChild(GameObject* parent, std::string_view name) {
    for (Transform* child : parent->transform()->children())
      if (child->gameObject()->name == name) return child->gameObject();
    return nullptr;
  }
};

bool ShowDialog() {
  auto prefab = Prefab::Load(MusicPermission::kDialogTemplate);
  if (!prefab) return false;
  GameObject* holder = GameObject::Create("MusicPermissionDialog");
  holder->AddComponent<RectTransform>();
  holder->AddComponent<Canvas>()->sortingOrder = kDialogSortingOrder;
  GameObject* panel = Instantiate(prefab, holder->transform());
  GameObject* allowObj = panel ? FindDescendant(panel, "ButtonAllow") : nullptr;
  GameObject* denyObj = panel ? FindDescendant(panel, "ButtonDeny") : nullptr;
  Button* allow = allowObj ? allowObj->GetComponent<Button>() : nullptr;
  Button* deny = denyObj ? denyObj->GetComponent<Button>() : nullptr;
  // The handle in State() is set only at the end, so failing here leaves isAsking false and a
  // later Request tries again.
  if (!allow || !deny) {
    Log::Error(fmt::format("music folder access: the dialog {} needs the buttons ButtonAllow and ButtonDeny",
                           MusicPermission::kDialogTemplate));
    Object::Destroy(holder);
    return false;
  }
  if (GameObject* folder = FindDescendant(panel, "Folder"))
    if (auto* text = folder->GetComponent<Text>()) text->text = FolderKey();
  allow->onClick.AddListener([] { Answer(true); });
  deny->onClick.AddListener([] { Answer(false); });
  auto* keys = holder->AddComponent<PermissionDialogKeys>();
  keys->allow = ObjectRef<Button>(allow);
  keys->deny = ObjectRef<Button>(deny);
  keys->ShowFocus();
  State().dialog = ObjectRef<GameObject>(holder);
  return true;
}

}  // namespace

void MusicPermission::SetPolicy(MusicAccessPolicy policy) { State().policy = policy; }
MusicAccessPolicy MusicPermission::policy() { return State().policy; }

// Reads the atomic policy, then the settings and the folder behind their own locks, and never the
// unlocked dialog state, so a worker can ask too.
bool MusicPermission::IsGranted() {
  switch (State().policy.load()) {
    case MusicAccessPolicy::Granted:
      return true;
    case MusicAccessPolicy::Refused:
      return false;
    case MusicAccessPolicy::Ask:
      break;
  }
  const std::string granted = PlayerPrefs::GetString(kSettingKey, "");
  return !granted.empty() && granted == FolderKey();
}

void MusicPermission::Request(std::function<void(bool granted)> answer) {
  PermissionState& s = State();
  if (s.policy != MusicAccessPolicy::Ask || IsGranted()) {
    const bool granted = IsGranted();
    // The result is fixed here: a Revoke before the queue runs does not change this answer.
    PluginBridge::PostToMainThread([answer = std::move(answer), granted] {
      if (answer) answer(granted);
    });
    return;
  }
  s.waiting.push_back(std::move(answer));
  if (s.dialog) return;  // already asking
  if (!ShowDialog()) {
    Log::Error("music folder access: the question cannot be shown; refused");
    // The request stays in the list until this posted call runs and refuses it.
    PluginBridge::PostToMainThread([] { Answer(false); });
  }
}

// Under the Granted policy IsGranted stays true after this, and an open dialog stays open.
void MusicPermission::Revoke() {
  PlayerPrefs::DeleteKey(kSettingKey);
  Log::Info("music folder access revoked");
}

bool MusicPermission::isAsking() { return static_cast<bool>(State().dialog); }

// Waiting callbacks are dropped uncalled; the policy and the stored grant remain.
void MusicPermission::Reset() {
  State().waiting.clear();
  if (State().dialog) Object::Destroy(State().dialog.get());
  State().dialog = {};
}

}  // namespace engine
