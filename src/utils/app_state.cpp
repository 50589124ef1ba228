#include "utils/app_state.h"

#include <utility>

namespace utils {

bool is_cache_fresh(double cache_time, double now) {
  return now - cache_time < std::chrono::duration<double>(CACHE_TTL).count();
}

bool AppState::set_busy(bool value) {
  std::lock_guard guard(state_lock);
  if (value && is_busy_.load()) return false;
  is_busy_.store(value);
  return true;
}

bool AppState::is_busy() const noexcept { return is_busy_.load(); }

BusyGuard::BusyGuard(AppState& state) : state_(state.set_busy(true) ? &state : nullptr) {}

BusyGuard::~BusyGuard() { release(); }

BusyGuard::BusyGuard(BusyGuard&& other) noexcept : state_(std::exchange(other.state_, nullptr)) {}

BusyGuard& BusyGuard::operator=(BusyGuard&& other) noexcept {
  if (this != &other) {
    release();
    state_ = std::exchange(other.state_, nullptr);
  }
  return *this;
}

void BusyGuard::release() {
  if (state_) std::exchange(state_, nullptr)->set_busy(false);
}

}  // namespace utils
