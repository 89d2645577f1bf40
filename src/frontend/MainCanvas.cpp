/*
 * Drives the main menu: a ring of entries, and the canvas that shows the page chosen on it.
 * Clicks, arrows and Enter meet in Kuvomenu::SetMenu, which turns the ring to an entry or, if it
 * is in front already, has MainCanvas activate its page and hides the ring. ReturnToMenu is the
 * way back. The two classes reach each other through their `instance` pointers, and
 * `Global::isGameBack` with `Global::mainMenu` tells a new showing which page to reopen.
 */
#include "frontend/MainCanvas.h"

#include <cstdlib>

#include <fmt/format.h>

#include "economy/PhysicalManager.h"
#include "economy/ShopScene.h"
#include "engine/anim/Animator.h"
#include "engine/core/EnumNames.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/ui/Selectable.h"
#include "frontcommon/AudioManager.h"
#include "frontcommon/MenuKeys.h"
#include "frontcommon/TransitionManager.h"
#include "gameplay/MainDancer.h"

using engine::GameObject;
using engine::KeyCode;
using engine::Log;

namespace {

// Where the menu dancer stands beside the ring.
constexpr engine::Vector3 kDancerMenuPlace{5.2f, -1.4f, 0.0f};

}  // namespace

// The names are more than log text: TriggerFor builds the animator's trigger names from them, so a
// new spelling here changes the triggers too.
constexpr engine::EnumName<Menu> kMenuNames[] = {
    {Menu::Main, "Main"}, {Menu::Kuvo, "Kuvo"}, {Menu::My, "My"}, {Menu::Shop, "Shop"}, {Menu::Back, "Back"}};

std::string MenuName(Menu menu) { return engine::NameOf(menu, kMenuNames); }

// ---------------------------------------------------------------- MainCanvas

void MainCanvas::Awake() {
  instance = this;
  FindPages();
}

void MainCanvas::FindPages() {
  kuvoMusicPanel = engine::ObjectRef<GameObject>(engine::FindDescendant(gameObject(), kKuvoPage));
  myMusicPanel = engine::ObjectRef<GameObject>(engine::FindDescendant(gameObject(), kMyPage));
  shopPanel = engine::ObjectRef<GameObject>(engine::FindDescendant(gameObject(), kShopPage));
  if (auto* shop = shopPanel ? shopPanel->GetComponent<ShopPanel>() : nullptr) {
    // The callback may outlive the canvas, so it holds a checked reference; with the canvas gone
    // it still hides the page.
    engine::ObjectRef<MainCanvas> self(this);
    shop->onBackToMenu = [self](GameObject* page) {
      if (self)
        self->ReturnToMenu(page);
      else if (page)
        page->SetActive(false);
    };
  }
  if (!kuvoMusicPanel || !myMusicPanel || !shopPanel)
    Log::Warning(fmt::format("MainCanvas: missing pages (\"{}\" {}, \"{}\" {}, \"{}\" {})", kKuvoPage,
                             kuvoMusicPanel ? "found" : "missing", kMyPage, myMusicPanel ? "found" : "missing",
                             kShopPage, shopPanel ? "found" : "missing"));
  // Set even when a page is missing, so the search and its warning are not repeated at each
  // selection.
  isInit = true;
}

void MainCanvas::OnEnable() {
  // The first showing waits for Start: the ring and the pages below are not awake yet.
  if (hasStarted()) OnShown();
}

void MainCanvas::Start() { OnShown(); }

void MainCanvas::OnShown() {
  if (AudioManager::instance) AudioManager::instance->PlayMainCancasAu();
  // A page already open keeps the ring away.
  if (Kuvomenu::instance && !openPage()) Kuvomenu::instance->Show(true);
  if (MainDancer::instance) MainDancer::instance->gameObject()->SetActive(true);
  if (Global::isGameBack) {
    // Cleared at once, so that the next ordinary showing does not reopen the page.
    Global::isGameBack = false;
    if (Kuvomenu::instance) {
      // SetMenu opens an entry only when it is in front. With the ring at Kuvo and `mainMenu` at
      // My, the call alone would just turn the ring; assigned first, it opens My and hides the
      // ring again.
      Kuvomenu::instance->nowMenu = Global::mainMenu;
      Kuvomenu::instance->SetMenu(Global::mainMenu);
    }
  }
  PhysicalManager::ShowWidget(true);
}

void MainCanvas::OnDisable() {
  isInit = false;
  PhysicalManager::ShowWidget(false);
}

void MainCanvas::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void MainCanvas::SelectMenu(Menu menu) {
  if (!isInit) FindPages();
  GameObject* page = nullptr;
  switch (menu) {
    case Menu::Kuvo:
      page = kuvoMusicPanel.get();
      break;
    case Menu::Shop:
      page = shopPanel.get();
      break;
    case Menu::My:
      page = myMusicPanel.get();
      break;
    default:
      Log::Info(" menu is " + MenuName(menu));
      return;
  }
  if (page) page->SetActive(true);
}

GameObject* MainCanvas::openPage() const {
  // activeSelf reads the page's own switch, so a hidden canvas above it does not change the
  // answer.
  for (const auto* ref : {&kuvoMusicPanel, &myMusicPanel, &shopPanel})
    if (*ref && (*ref)->activeSelf()) return ref->get();
  return nullptr;
}

// `nowMenu` is left alone, so Enter on the returning ring opens the same entry again.
void MainCanvas::ReturnToMenu(GameObject* page) {
  if (page) page->SetActive(false);
  if (Kuvomenu::instance) Kuvomenu::instance->Show(true);
  if (MainDancer::instance) {
    MainDancer::instance->transform()->localPosition = kDancerMenuPlace;
    MainDancer::instance->SetAnimatorTringger(Menu::Main);
  }
  if (AudioManager::instance) AudioManager::instance->PlayMainCancasAu();
}

// ---------------------------------------------------------------- Kuvomenu

void Kuvomenu::Awake() {
  instance = this;
  if (!animMenu) animMenu = engine::ObjectRef<engine::Animator>(GetComponent<engine::Animator>());
  if (animMenu) animMenu->speed = kSpeed;
  const std::pair<const char*, void (Kuvomenu::*)()> entries[] = {
      {"Kuvo", &Kuvomenu::OnKuvoClick},
      {"My", &Kuvomenu::OnMyClick},
      {"Shop", &Kuvomenu::OnShopClick},
      {"Back", &Kuvomenu::OnBackClick},
  };
  for (const auto& entry : entries) {
    const char* entryName = entry.first;
    auto handler = entry.second;
    GameObject* go = engine::FindDescendant(gameObject(), entryName);
    auto* button = go ? go->GetComponent<engine::Button>() : nullptr;
    if (!button) {
      Log::Warning(fmt::format("Kuvomenu: no \"{}\" entry button", entryName));
      continue;
    }
    button->onClick.AddListener([this, handler = handler] { (this->*handler)(); });
  }
}

void Kuvomenu::OnDestroy() {
  if (instance == this) instance = nullptr;
}

void Kuvomenu::Show(bool show) { gameObject()->SetActive(show); }

bool Kuvomenu::shown() const { return gameObject()->activeInHierarchy(); }

void Kuvomenu::Update() {
  // The stamina offer in front of the ring takes the keys: its Escape closes
  // it and leaves the player on the ring.
  if (PhysicalManager::instance && PhysicalManager::instance->getPhysicalPanel &&
      PhysicalManager::instance->getPhysicalPanel->activeInHierarchy())
    return;
  // At most one branch acts per frame. Next and Previous never return their argument, so the
  // arrows only turn the ring, while Enter passes the front entry itself and opens it.
  if (MenuKeys::Take(KeyCode::RightArrow))
    SetMenu(Next(nowMenu));
  else if (MenuKeys::Take(KeyCode::LeftArrow))
    SetMenu(Previous(nowMenu));
  else if (MenuKeys::TakePress())
    SetMenu(nowMenu);
  else if (MenuKeys::Take(KeyCode::Escape))
    GoBackToTitle();
}

// The ring's entries are numbered 1 to 4. Back, the last, wraps to Kuvo, and so does a value
// outside the ring.
Menu Kuvomenu::Next(Menu menu) {
  const int i = static_cast<int>(menu);
  return i >= 1 && i < 4 ? static_cast<Menu>(i + 1) : Menu::Kuvo;
}

Menu Kuvomenu::Previous(Menu menu) {
  const int i = static_cast<int>(menu);
  return i > 1 && i <= 4 ? static_cast<Menu>(i - 1) : Menu::Back;
}

// A step forward uses the plain name, a step back "Re", a jump of two "Space", as in "SpaceShop"
// from Kuvo. The wraps count as single steps: Kuvo to Back is 1 - 4 = -3, so "ReBack"; Back to
// Kuvo is 3, matches no test and gives plain "Kuvo". The -3 holds for a ring of four entries.
std::string Kuvomenu::TriggerFor(Menu from, Menu to) {
  if (from == to) return "";
  const int step = static_cast<int>(from) - static_cast<int>(to);
  if (step == 1 || step == -3) return "Re" + MenuName(to);
  if (std::abs(static_cast<int>(to) - static_cast<int>(from)) == 2) return "Space" + MenuName(to);
  return MenuName(to);
}

void Kuvomenu::SetMenu(Menu menu) {
  if (menu != nowMenu) {
    AudioManager::Play(SongEff::Menu, 1.0f);
    const std::string trigger = TriggerFor(nowMenu, menu);
    if (animMenu) animMenu->SetTrigger(trigger);
    // Changes at once, not when the turn ends, so a second press on the entry opens it even during
    // the animation.
    nowMenu = menu;
    return;
  }
  switch (menu) {
    case Menu::Kuvo:
    case Menu::My:
      // Remembered for the return from a game; Shop and Back leave the earlier value standing.
      Global::mainMenu = menu;
      if (MainCanvas::instance) MainCanvas::instance->SelectMenu(menu);
      Show(false);
      break;
    case Menu::Shop:
      if (MainCanvas::instance) MainCanvas::instance->SelectMenu(Menu::Shop);
      Show(false);
      break;
    case Menu::Back:
      GoBackToTitle();
      break;
    default:
      Log::Info(" menu is " + MenuName(menu));
      break;
  }
}

void Kuvomenu::GoBackToTitle() {
  // Hiding the parent takes down all that lies under it, the ring included; a ring without a
  // parent hides itself.
  if (engine::Transform* parent = transform()->parent())
    parent->gameObject()->SetActive(false);
  else
    Show(false);
  if (MainDancer::instance) MainDancer::instance->gameObject()->SetActive(false);
  if (TransitionManager::instance)
    TransitionManager::instance->ShowOutScene(TransitionManager::MainCameraTransform(), "GameLogoScene");
  else
    TransitionManager::GoToScene("GameLogoScene");
}

// Clicks follow the same rule as the keys: a first tap turns the ring, a second opens the entry.
void Kuvomenu::OnKuvoClick() {
  Log::Info(" .... OnKuvoClick ....");
  SetMenu(Menu::Kuvo);
}
void Kuvomenu::OnMyClick() {
  Log::Info(" .... OnMyClick ....");
  SetMenu(Menu::My);
}
void Kuvomenu::OnShopClick() {
  Log::Info(" .... OnShopClick ....");
  SetMenu(Menu::Shop);
}
void Kuvomenu::OnBackClick() {
  Log::Info(" .... OnBackClick ....");
  SetMenu(Menu::Back);
}
