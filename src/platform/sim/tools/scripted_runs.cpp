/*
 * Keeps scripted runs by key behind a mutex; setting a key again replaces its run, and lookups
 * return a copy.
 */
#include "platform/sim/tools/scripted_runs.h"

namespace sim {

void ScriptedRuns::set(std::string key, ScriptedRun run) {
  std::lock_guard guard(mutex_);
  runs_[std::move(key)] = run;
}

std::optional<ScriptedRun> ScriptedRuns::find(std::string_view key) const {
  std::lock_guard guard(mutex_);
  const auto it = runs_.find(key);
  if (it == runs_.end()) return std::nullopt;
  return it->second;
}

}  // namespace sim
