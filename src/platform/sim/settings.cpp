#include "platform/sim/settings.h"

#include "platform/sim/command_line.h"

namespace sim {

void Settings::set_prompt(Prompt prompt) {
  std::lock_guard guard(mutex_);
  prompt_ = prompt;
}

Prompt Settings::show_prompt() {
  std::lock_guard guard(mutex_);
  ++prompts_shown_;
  return prompt_;
}

int Settings::prompts_shown() const {
  std::lock_guard guard(mutex_);
  return prompts_shown_;
}

void Settings::set_latency(std::chrono::milliseconds latency) {
  std::lock_guard guard(mutex_);
  default_latency_ = latency;
}

void Settings::set_latency(const std::string& program, std::chrono::milliseconds latency) {
  std::lock_guard guard(mutex_);
  latency_[program_key(program)] = latency;
}

std::chrono::nanoseconds Settings::latency(std::string_view program) const {
  std::lock_guard guard(mutex_);
  const auto it = latency_.find(program);
  return it != latency_.end() ? it->second : default_latency_;
}

platform::VersionNumbers Settings::version() const {
  std::lock_guard guard(mutex_);
  return version_;
}

void Settings::set_version(platform::VersionNumbers version) {
  std::lock_guard guard(mutex_);
  version_ = version;
}

}  // namespace sim
