/*
 * Reaches the rest of the menu on behalf of the music pages: through static instances, by name
 * among siblings, or by component on a list entry.
 */
#include "frontend/MusicPageParts.h"

#include <fmt/format.h>

#include "economy/PhysicalManager.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/platform/MusicPermission.h"
#include "engine/ui/Text.h"
#include "frontend/MainCanvas.h"
#include "frontend/ShowSongName.h"

namespace MusicPageParts {

void ShowSibling(const engine::Component* page, std::string_view name) {
  // A null page, a page without an object and an object without a parent all end as a null parent,
  // and so in the warning below.
  engine::Transform* parent = page && page->gameObject() ? page->gameObject()->transform()->parent() : nullptr;
  engine::Transform* sibling = parent ? parent->Find(name) : nullptr;
  if (!sibling) {
    engine::Log::Warning(fmt::format("my music: no page {} beside this one", name));
    return;
  }
  sibling->gameObject()->SetActive(true);
}

void ShowMainMenu() {
  if (Kuvomenu::instance) Kuvomenu::instance->Show(true);
}

void ShowStaminaWidget(bool shown) { PhysicalManager::ShowWidget(shown); }

void SetEntrySong(engine::GameObject* entry, const std::string& name, const std::string& songPath) {
  if (!entry) return;
  if (auto* item = entry->GetComponent<SongItem>()) {
    item->SetSongName(name);
    item->songPath = songPath;
    return;
  }
  // An entry without a SongItem gets only the name on its label; the path is not stored.
  if (engine::Transform* t = entry->transform()->Find("SongText"))
    if (auto* label = t->gameObject()->GetComponent<engine::Text>()) label->text = name;
}

// An open tip is recognised by its object's name alone, so renaming its template would let keys
// through to the page beneath.
bool DialogOpen() { return engine::MusicPermission::isAsking() || engine::GameObject::Find("TipsPanel(Clone)"); }

}  // namespace MusicPageParts
