/*
 * Guards the restore switch and the list of points with one mutex, so that create checks the
 * switch and the spacing and adds the point as one step.
 */
#include "platform/sim/state/restore_points.h"

namespace sim {

bool RestoreState::enabled() const {
  std::lock_guard guard(mutex_);
  return enabled_;
}

void RestoreState::set_enabled(bool enabled) {
  std::lock_guard guard(mutex_);
  enabled_ = enabled;
}

std::vector<RestorePoint> RestoreState::points() const {
  std::lock_guard guard(mutex_);
  return points_;
}

void RestoreState::replace(std::vector<RestorePoint> points) {
  std::lock_guard guard(mutex_);
  points_ = std::move(points);
}

Checkpoint RestoreState::create(RestorePoint point, std::chrono::minutes frequency) {
  std::lock_guard guard(mutex_);
  if (!enabled_) return Checkpoint::disabled;
  // With no limit the comparison must be skipped, since a point dated before an existing one gives
  // a negative difference and would be refused.
  if (frequency.count() > 0) {
    for (const auto& existing : points_) {
      // With a frequency of 1440 minutes, a point 23 hours after an existing one is too recent.
      if (point.time - existing.time < frequency) return Checkpoint::too_recent;
    }
  }
  points_.push_back(std::move(point));
  return Checkpoint::created;
}

}  // namespace sim
