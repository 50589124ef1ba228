#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace sim {

// How long a long-running tool takes and the code it ends with.
struct ScriptedRun {
  std::chrono::nanoseconds duration{0};
  int exit_code = 0;
};

// Runs that tests script for tools such as the system file checker and DISM, by a key that
// each tool's emulator names ("sfc", "dism restorehealth", ...).
class ScriptedRuns {
 public:
  void set(std::string key, ScriptedRun run);
  [[nodiscard]] std::optional<ScriptedRun> find(std::string_view key) const;

 private:
  mutable std::mutex mutex_;  // guards runs_
  std::map<std::string, ScriptedRun, std::less<>> runs_;
};

}  // namespace sim
