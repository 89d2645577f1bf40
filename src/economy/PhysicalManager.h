// PhysicalManager: the player's stamina. Every game costs a point; points
// come back one per `Global::g_PhysicalInterval` of real elapsed time (also
// while the game is closed), up to the cap, and a rewarded video refills
// them. The value lives in the settings ("Pysical"); the regeneration timer
// keeps its clock reading under "PysicalTime".
//
// Lifecycle: the first PhysicalManager becomes `instance` in Awake and
// survives scene loads with its widget ("TextPhysical", "ButtonPhysical")
// and the get-stamina panel ("PanelGetPhysical"); a copy carried by a later
// scene destroys its own object. Start reads the stored value and, below
// the cap, starts the timer, which first credits the time that passed.
// The widget shows only while a page asks for it (ShowWidget): the menu
// does when it is shown and stops asking when it goes.
//
// GetPhysicalPanel: the dialog offering a rewarded video for a full refill.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "economy/SuperTimer.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Object.h"

namespace engine {
class Button;
class GameObject;
class Text;
}  // namespace engine

class GetPhysicalPanel;

class PhysicalManager : public engine::Behaviour {
public:
  static inline PhysicalManager* instance = nullptr;
  static constexpr int kMaxPhysical = 20;

  std::string physicalName = "Pysical";
  std::string physicalTimeName = "PysicalTime";
  int MaxPhysical = kMaxPhysical;
  std::unique_ptr<SuperTimer> superTimer;
  engine::ObjectRef<engine::Text> physicalText;
  engine::ObjectRef<engine::Button> physicalButton;
  engine::ObjectRef<engine::GameObject> getPhysicalPanel;
  bool isInit = false;

  int Physical() const { return _physical; }
  // Stores the value, shows it and saves it.
  void SetPhysical(int value);

  void ShowPhysical(int physical);
  bool AddPhysical(int count);
  bool SubtractionPhysical(int count);
  void OpenGetPhysical();
  void OnAddPhysicalButtonClick();

  // Shows or hides the widget (the label and the add button) of the
  // instance, or of the instance to come when none is awake yet; a showing
  // after the first start shows and saves the value again.
  static void ShowWidget(bool show);
  bool widgetShown() const;

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

private:
  // "Pysical" as stored, or the cap (logged) when it is missing, not a
  // number, negative or above the cap.
  int ReadStoredPhysical() const;
  engine::GameObject* WidgetRoot() const;

  void ApplyWidget();

  int _physical = kMaxPhysical;
  bool duplicate_ = false;
  static inline bool widgetWanted_ = false;
};

// Keys while it shows: Enter watches the video, Escape closes it.
class GetPhysicalPanel : public engine::Behaviour {
public:
  void Awake() override;
  void Update() override;
  void QuitPanel();
  void OnGetButtonClick();
};
