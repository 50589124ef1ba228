#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// Services are their registry keys; only whether one runs lives outside the registry.
inline constexpr std::string_view kServicesKey = R"(SYSTEM\CurrentControlSet\Services)";

[[nodiscard]] std::string service_key(std::string_view name);

struct FailureAction {
  std::uint32_t type = 0;  // 0 none, 1 restart, 2 reboot, 3 run a command
  std::uint32_t delay_ms = 0;
};

// The FailureActions value: reset period, two unused words, the action count, then a type and
// a delay per action, little-endian 32-bit words.
[[nodiscard]] std::vector<std::uint8_t> failure_actions_value(
    std::uint32_t reset_seconds, const std::vector<FailureAction>& actions);

class ServiceStates {
 public:
  [[nodiscard]] bool running(std::string_view name) const;
  void set_running(std::string_view name, bool running);
  [[nodiscard]] std::vector<std::string> running_names() const;
  void replace(const std::vector<std::string>& running_names);

 private:
  mutable std::mutex mutex_;                    // guards running_
  std::map<std::string, std::string> running_;  // lower-case name -> name as given
};

}  // namespace sim
