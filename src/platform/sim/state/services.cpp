#include "platform/sim/state/services.h"

#include "platform/sim/text.h"

namespace sim {
namespace {

void push_word(std::vector<std::uint8_t>& out, std::uint32_t word) {
  for (int shift = 0; shift < 32; shift += 8) {
    out.push_back(static_cast<std::uint8_t>((word >> shift) & 0xFF));
  }
}

}  // namespace

std::string service_key(std::string_view name) {
  return std::string(kServicesKey) + "\\" + std::string(name);
}

std::vector<std::uint8_t> failure_actions_value(std::uint32_t reset_seconds,
                                                const std::vector<FailureAction>& actions) {
  std::vector<std::uint8_t> out;
  push_word(out, reset_seconds);
  push_word(out, 0);
  push_word(out, 0);
  push_word(out, static_cast<std::uint32_t>(actions.size()));
  for (const auto& action : actions) {
    push_word(out, action.type);
    push_word(out, action.delay_ms);
  }
  return out;
}

bool ServiceStates::running(std::string_view name) const {
  std::lock_guard guard(mutex_);
  return running_.contains(to_lower(name));
}

void ServiceStates::set_running(std::string_view name, bool running) {
  std::lock_guard guard(mutex_);
  if (running) {
    running_[to_lower(name)] = std::string(name);
  } else {
    running_.erase(to_lower(name));
  }
}

std::vector<std::string> ServiceStates::running_names() const {
  std::lock_guard guard(mutex_);
  std::vector<std::string> names;
  for (const auto& [lower, name] : running_) names.push_back(name);
  return names;
}

void ServiceStates::replace(const std::vector<std::string>& running_names) {
  std::lock_guard guard(mutex_);
  running_.clear();
  for (const auto& name : running_names) running_[to_lower(name)] = name;
}

}  // namespace sim
