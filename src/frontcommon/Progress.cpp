/*
 * Turns the played fraction into a whole per cent, kept as a number and written to a label that
 * Awake looks up once; without a label the number is still kept.
 */
#include "frontcommon/Progress.h"

#include <cmath>

#include <fmt/format.h>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/ui/Text.h"

void Progress::Awake() {
  instance = this;
  numText = engine::ObjectRef<engine::Text>(gameObject()->GetComponentInChildren<engine::Text>(true));
  if (!numText) engine::Log::Warning("Progress: no label among the children; the per cent is not shown");
}

void Progress::OnDestroy() {
  // Another Progress may have taken over as instance; only the current holder clears it.
  if (instance == this) instance = nullptr;
}

void Progress::UpdateProgress(float persent) {
  // A clip of length 0 gives NaN; the label shows 0 rather than garbage.
  if (!std::isfinite(persent)) persent = 0.0f;
  // The cast cuts off the rest: 0.999 gives 99.
  progressNum = static_cast<int>(persent * 100.0f);
  if (numText) numText->text = fmt::format("{}%", progressNum);
}
