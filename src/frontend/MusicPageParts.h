// MusicPageParts: what the my-music and import pages do to the rest of the
// main menu (its sibling pages, the rotating menu, the stamina widget), in
// one place, so the pages do not depend on how the menu scene is arranged.
#pragma once
#include <string>
#include <string_view>

namespace engine {
class Component;
class GameObject;
}  // namespace engine

namespace MusicPageParts {

// Shows the sibling page `name` of `page`'s object (found even while hidden);
// a warning when there is none.
void ShowSibling(const engine::Component* page, std::string_view name);
// Shows the rotating main menu, if the scene has one.
void ShowMainMenu();
// Shows or hides the stamina widget of the menu, if the scene has one.
void ShowStaminaWidget(bool shown);
// Puts a song's name and path on a list entry made from a song-entry template.
void SetEntrySong(engine::GameObject* entry, const std::string& name, const std::string& songPath);
// A dialog (tip, permission question) is open over the page: its keys are not the page's.
bool DialogOpen();

}  // namespace MusicPageParts
