#pragma once

#include <functional>
#include <utility>

namespace views {

// Holds the busy flag from a successful set_busy(true) until released or destroyed.
class BusyHold {
 public:
  explicit BusyHold(std::function<bool(bool)> set_busy) : set_busy_(std::move(set_busy)) {}
  ~BusyHold() { release(); }
  BusyHold(const BusyHold&) = delete;
  BusyHold& operator=(const BusyHold&) = delete;
  void release() {
    if (std::exchange(held_, false)) set_busy_(false);
  }

 private:
  std::function<bool(bool)> set_busy_;
  bool held_ = true;
};

}  // namespace views
