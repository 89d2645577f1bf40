// The main menu: MainCanvas switches between the rotating menu and the
// pages it opens (built-in songs "PanelFancy", my music "PanelMyMusic",
// shop "PanelShop"); Kuvomenu is the rotating menu of four entries in a ring
// (Kuvo, My, Shop, Back): tapping another entry turns the ring to it,
// tapping the one in front opens it.
//
// Lifecycle: both register as `instance` in Awake and clear it in
// OnDestroy. Each showing of the menu canvas (OnEnable) starts the menu
// music, shows the ring, the menu dancer and the stamina widget, and - when
// the player comes back from a game - reopens the page the game was started
// from. The widget is put away again when the canvas goes.
//
// Keyboard (the ring and pages that have no keys of their own): Left/Right
// turn the ring, Enter opens the entry in front, Escape goes back one page -
// from the ring to the title.
#pragma once
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/Object.h"
#include "engine/input/KeyCode.h"
#include "state/Global.h"

namespace engine {
class Animator;
class GameObject;
}  // namespace engine

class MainCanvas : public engine::Behaviour {
public:
  static inline MainCanvas* instance = nullptr;

  engine::ObjectRef<engine::GameObject> kuvoMusicPanel;  // "PanelFancy"
  engine::ObjectRef<engine::GameObject> myMusicPanel;    // "PanelMyMusic"
  engine::ObjectRef<engine::GameObject> shopPanel;       // "PanelShop"
  bool isInit = false;

  void Awake() override;
  void OnEnable() override;
  void Start() override;
  void OnDisable() override;
  void OnDestroy() override;

  // Shows the page of `menu` (Kuvo, My, Shop); other values are logged.
  void SelectMenu(Menu menu);
  // What every page's back does: hides `page`, shows the ring, puts the
  // menu dancer back in its menu place and dancing, and starts the menu music.
  void ReturnToMenu(engine::GameObject* page);
  // The page open now, or none (the ring is showing).
  engine::GameObject* openPage() const;

  static constexpr const char* kKuvoPage = "PanelFancy";
  static constexpr const char* kMyPage = "PanelMyMusic";
  static constexpr const char* kShopPage = "PanelShop";

private:
  void FindPages();
  // What each showing of the canvas does, once its children are awake.
  void OnShown();
};

class Kuvomenu : public engine::Behaviour {
public:
  static inline Kuvomenu* instance = nullptr;
  static constexpr float kSpeed = 1.5f;

  engine::ObjectRef<engine::Animator> animMenu;
  Menu nowMenu = Menu::Kuvo;

  void Awake() override;
  void OnDestroy() override;
  void Update() override;

  // Turns the ring to `menu`, or opens it when it is already in front.
  void SetMenu(Menu menu);
  void OnKuvoClick();
  void OnMyClick();
  void OnShopClick();
  void OnBackClick();

  // The animator trigger that turns the ring from `from` to `to` ("" when
  // they are the same entry).
  static std::string TriggerFor(Menu from, Menu to);
  // The entry after / before `menu` round the ring.
  static Menu Next(Menu menu);
  static Menu Previous(Menu menu);

  // Hides the ring and the menu dancer and leaves for the title.
  void GoBackToTitle();
  void Show(bool show);
  bool shown() const;
};

// The member name of a menu page ("Kuvo"); other values give their digits.
std::string MenuName(Menu menu);
