// EventTrigger: a pointer-event hook. Each entry calls its listeners when
// its kind of event reaches the object; several entries may share a kind.
#pragma once
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/ui/PointerEvents.h"
#include "engine/ui/UIEvent.h"

namespace engine {

class EventTrigger : public Behaviour, public PointerHandler {
public:
  struct Entry {
    EventTriggerType eventID = EventTriggerType::PointerClick;
    UIEvent<PointerEventData&> callback;
  };
  std::vector<Entry> triggers;

  // Adds an entry for `type` that calls `listener`.
  void AddListener(EventTriggerType type, std::function<void(PointerEventData&)> listener);
  // Delivers an event from code as the pointer routing would: nothing while
  // the hook is disabled or its object inactive. Returns whether any entry ran.
  bool Trigger(EventTriggerType type, PointerEventData& data);
  bool Trigger(EventTriggerType type) {
    PointerEventData data;
    return Trigger(type, data);
  }

  bool HandlesPointerEvent(EventTriggerType type) const override;
  bool OnPointerEvent(EventTriggerType type, PointerEventData& data) override { return Trigger(type, data); }
};

}  // namespace engine
