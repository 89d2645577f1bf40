// LocalizedText: keeps the label on its object showing the text of `key` in
// the current language, from the moment it is enabled and at every change of
// language. A key no language has leaves the label's own text in place.
#pragma once
#include <string>

#include "engine/core/Behaviour.h"

namespace engine {

class LocalizedText : public Behaviour {
public:
  std::string key;

  void OnEnable() override;
  void Start() override { Refresh(); }  // a key set by code after the component was added
  void OnDisable() override;
  void OnDestroy() override;
  // Shows the text now (after `key` was changed from code).
  void Refresh();

private:
  int listener_ = 0;
};

}  // namespace engine
