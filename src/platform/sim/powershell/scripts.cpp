#include "platform/sim/powershell/scripts.h"

namespace sim {

void ScriptTable::add(std::string script, ScriptHandler handler) {
  std::lock_guard guard(mutex_);
  handlers_[std::move(script)] = std::move(handler);
}

std::optional<ScriptHandler> ScriptTable::find(std::string_view script) const {
  std::lock_guard guard(mutex_);
  const auto it = handlers_.find(script);
  if (it == handlers_.end()) return std::nullopt;
  return it->second;
}

}  // namespace sim
