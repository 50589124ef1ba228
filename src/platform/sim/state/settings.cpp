#include "platform/sim/state/settings.h"

#include <cstdlib>
#include <string_view>
#include <utility>

#include "platform/sim/tools/command_line.h"

namespace sim {

std::uint16_t host_ui_language() {
  static constexpr std::pair<std::string_view, std::uint16_t> kLanguages[] = {
      {"en", 0x0409}, {"es", 0x0C0A}, {"de", 0x0407}, {"fr", 0x040C}, {"pt", 0x0816},
      {"it", 0x0410}, {"ru", 0x0419}, {"zh", 0x0804}, {"ja", 0x0411}, {"ko", 0x0412},
      {"sv", 0x041D}, {"pl", 0x0415}, {"tr", 0x041F}, {"nl", 0x0413}, {"ar", 0x0401},
  };
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0') continue;
    const std::string_view locale(value);
    for (const auto& [code, langid] : kLanguages) {
      if (locale.starts_with(code)) return langid;
    }
    break;
  }
  return 0x0409;
}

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

Hardware Settings::hardware() const {
  std::lock_guard guard(mutex_);
  return hardware_;
}

void Settings::set_hardware(Hardware hardware) {
  std::lock_guard guard(mutex_);
  hardware_ = std::move(hardware);
}

void Settings::note_language_fallback(std::string entry) {
  std::lock_guard guard(mutex_);
  language_fallbacks_.insert(std::move(entry));
}

std::set<std::string> Settings::language_fallbacks() const {
  std::lock_guard guard(mutex_);
  return language_fallbacks_;
}

}  // namespace sim
