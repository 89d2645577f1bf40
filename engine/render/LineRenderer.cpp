/*
 * Resizes the line's point list and gives indexed access to it. SetPositionCount has to make room
 * first: after a count of 3, indices 0 to 2 can be written, and SetPosition never grows the list.
 */
#include "engine/render/LineRenderer.h"

#include <fmt/format.h>

#include "engine/core/Log.h"

namespace engine {

void LineRenderer::SetPositionCount(int count) {
  if (count < 0) {
    Log::Error(fmt::format("LineRenderer.positionCount cannot be negative ({})", count));
    return;
  }
  // Points below the new count keep their positions.
  positions_.resize(static_cast<size_t>(count), Vector3{});
}

void LineRenderer::SetPosition(int index, Vector3 position) {
  if (index < 0 || index >= positionCount()) {
    Log::Error(
        fmt::format("LineRenderer.SetPosition index {} out of bounds (positionCount {})", index, positionCount()));
    return;
  }
  positions_[static_cast<size_t>(index)] = position;
}

Vector3 LineRenderer::GetPosition(int index) const {
  if (index < 0 || index >= positionCount()) {
    Log::Error(
        fmt::format("LineRenderer.GetPosition index {} out of bounds (positionCount {})", index, positionCount()));
    // The same value as a point that was added but not yet set, so the log is what tells the two
    // apart.
    return {};
  }
  return positions_[static_cast<size_t>(index)];
}

}  // namespace engine
