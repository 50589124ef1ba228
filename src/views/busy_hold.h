#pragma once

#include <atomic>
#include <functional>
#include <utility>

namespace views {

// Holds the busy flag from a successful set_busy(true) until released or destroyed; released
// once, from whichever thread comes first.
class BusyHold {
 public:
  explicit BusyHold(std::function<bool(bool)> set_busy) : set_busy_(std::move(set_busy)) {}
  ~BusyHold() { release(); }
  BusyHold(const BusyHold&) = delete;
  BusyHold& operator=(const BusyHold&) = delete;
  void release() {
    if (held_.exchange(false)) set_busy_(false);
  }

 private:
  std::function<bool(bool)> set_busy_;
  std::atomic<bool> held_{true};
};

}  // namespace views
