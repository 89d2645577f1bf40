/*
 * Ties type names to component classes, and chosen field names to their members, in the engine's
 * ComponentRegistry. It has to run before a document that uses these names is loaded.
 */
#include "frontend/MenuComponents.h"

#include "economy/PhysicalManager.h"
#include "economy/SuperTimer.h"
#include "engine/anim/Animator.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/ui/Text.h"
#include "engine/ui/Carousel.h"
#include "frontend/KuvoMusicScene.h"
#include "frontend/MainCanvas.h"
#include "frontend/ShowSongName.h"

using engine::ComponentRegistry;

void RegisterMenuComponents() {
  // Set on the first call, so several start-up paths may call this without registering a name
  // twice.
  static bool registered = false;
  if (registered) return;
  registered = true;

  ComponentRegistry::Register<MainCanvas>("MainCanvas");
  ComponentRegistry::Register<Kuvomenu>("Kuvomenu").Field("animMenu", &Kuvomenu::animMenu);
  ComponentRegistry::Register<KuvoMusicScene>("KuvoMusicScene").Field("scrollView", &KuvoMusicScene::scrollView);
  auto view = ComponentRegistry::Register<KuvoMusicScrollView>("KuvoMusicScrollView");
  // The carousel base adds its own fields to the same registration, and the two text fields are
  // chained on after them.
  engine::CarouselViewBase::RegisterFields(view)
      .Field("songNameText", &KuvoMusicScrollView::songNameText)
      .Field("songResultText", &KuvoMusicScrollView::songResultText);
  ComponentRegistry::Register<KuvoMusicScrollViewCell>("KuvoMusicScrollViewCell");
  ComponentRegistry::Register<ShowSongName>("ShowSongName").Field("mustMove", &ShowSongName::mustMove);
  ComponentRegistry::Register<StartButton>("StartButton");
  ComponentRegistry::Register<SongItem>("SongItem").Field("songPath", &SongItem::songPath);

  ComponentRegistry::Register<PhysicalManager>("PhysicalManager");
  ComponentRegistry::Register<GetPhysicalPanel>("GetPhysicalPanel");
  ComponentRegistry::Register<TimerObject>("TimerObject");
}
