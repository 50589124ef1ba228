#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system_info.h"

namespace sim {

enum class PromptAnswer { accept, decline };

// How the user answers an elevation prompt, and how long they take.
struct Prompt {
  PromptAnswer answer = PromptAnswer::accept;
  std::chrono::milliseconds delay{0};
};

inline constexpr platform::VersionNumbers kWindows11_23H2{10, 0, 22631};

// The LANGID that matches the host's locale (LC_ALL, LC_MESSAGES, LANG); US English otherwise.
[[nodiscard]] std::uint16_t host_ui_language();

// The hardware that the identity and the hardware summary read.
struct Hardware {
  std::optional<std::uint64_t> mac_address = 0x001A2B3C4D5E;
  std::vector<std::string> processor_names = {"AMD Ryzen 7 5800X 8-Core Processor"};
  std::vector<std::string> video_controller_names = {"NVIDIA GeForce RTX 3070"};
  bool wmi_works = true;
};

// Who the user is and how the simulated PC behaves: the rights, the prompt answer, command
// latencies and the Windows version.
class Settings {
 public:
  [[nodiscard]] bool admin() const noexcept { return admin_.load(); }
  void set_admin(bool admin) noexcept { admin_.store(admin); }

  void set_prompt(Prompt prompt);
  // Shows a prompt: counts it and answers how the user responds.
  [[nodiscard]] Prompt show_prompt();
  [[nodiscard]] int prompts_shown() const;

  void set_latency(std::chrono::milliseconds latency);
  void set_latency(const std::string& program, std::chrono::milliseconds latency);
  // The simulated run time of a program, by its key (see program_key).
  [[nodiscard]] std::chrono::nanoseconds latency(std::string_view program) const;

  [[nodiscard]] platform::VersionNumbers version() const;
  void set_version(platform::VersionNumbers version);

  // The user's interface language (a LANGID), from the host's locale until a test sets it.
  [[nodiscard]] std::uint16_t ui_language() const noexcept { return ui_language_.load(); }
  void set_ui_language(std::uint16_t langid) noexcept { ui_language_.store(langid); }

  // Where a tool printed English because it has no real wording for the display language:
  // "{tool} {LANGID in hex}" entries, such as "netsh 0x0411".
  void note_language_fallback(std::string entry);
  [[nodiscard]] std::set<std::string> language_fallbacks() const;

  // Whether WMI delivers process-creation events; a test turns it off to see them fail.
  [[nodiscard]] bool process_events() const noexcept { return process_events_.load(); }
  void set_process_events(bool available) noexcept { process_events_.store(available); }

  // The installed physical memory in bytes; 16 GiB until a test sets it.
  [[nodiscard]] std::uint64_t physical_memory() const noexcept { return physical_memory_.load(); }
  void set_physical_memory(std::uint64_t bytes) noexcept { physical_memory_.store(bytes); }

  [[nodiscard]] Hardware hardware() const;
  void set_hardware(Hardware hardware);

 private:
  std::atomic<std::uint16_t> ui_language_{host_ui_language()};
  std::atomic<std::uint64_t> physical_memory_{std::uint64_t{16} << 30};
  std::atomic<bool> admin_{false};
  std::atomic<bool> process_events_{true};
  mutable std::mutex mutex_;  // guards the members below
  Prompt prompt_;
  int prompts_shown_ = 0;
  std::chrono::milliseconds default_latency_{0};
  std::map<std::string, std::chrono::milliseconds, std::less<>> latency_;
  platform::VersionNumbers version_ = kWindows11_23H2;
  Hardware hardware_;
  std::set<std::string> language_fallbacks_;
};

}  // namespace sim
