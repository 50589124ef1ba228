#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/processes.h"

namespace sim {

// Answers a PowerShell script that a test registered by its exact text.
using ScriptHandler =
    std::function<platform::CommandOutput(const std::string& script, bool elevated)>;

class ScriptTable {
 public:
  void add(std::string script, ScriptHandler handler);
  [[nodiscard]] std::optional<ScriptHandler> find(std::string_view script) const;

 private:
  mutable std::mutex mutex_;  // guards handlers_
  std::map<std::string, ScriptHandler, std::less<>> handlers_;
};

}  // namespace sim
