#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

namespace sim {

struct RestorePoint {
  std::string description;
  std::string type = "MODIFY_SETTINGS";
  std::chrono::system_clock::time_point time;

  bool operator==(const RestorePoint&) const = default;
};

enum class Checkpoint {
  created,
  too_recent,  // one was created within the creation frequency
  disabled,    // System Restore is off for C:
};

// System Restore for drive C: whether it is on, and the restore points made.
class RestoreState {
 public:
  [[nodiscard]] bool enabled() const;
  void set_enabled(bool enabled);
  [[nodiscard]] std::vector<RestorePoint> points() const;
  void replace(std::vector<RestorePoint> points);

  // Windows creates at most one point per `frequency` (0: no limit).
  [[nodiscard]] Checkpoint create(RestorePoint point, std::chrono::minutes frequency);

 private:
  mutable std::mutex mutex_;  // guards enabled_ and points_
  bool enabled_ = false;
  std::vector<RestorePoint> points_;
};

}  // namespace sim
