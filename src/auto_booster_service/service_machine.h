#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "platform/process_locks.h"
#include "platform/windows.h"

namespace auto_booster {

// What the program runs on: the Windows PC, or on Linux the simulated PC kept in the data
// folder (the application's), with the host's locks and its real clock.
class ServiceMachine {
 public:
  explicit ServiceMachine(const std::filesystem::path& data_dir);
  ~ServiceMachine();
  ServiceMachine(const ServiceMachine&) = delete;
  ServiceMachine& operator=(const ServiceMachine&) = delete;

  [[nodiscard]] platform::Windows& windows();
  [[nodiscard]] platform::ProcessLocks& locks();
  // Keeps what the program changed on the simulated PC; nothing to do on Windows.
  void save();

  // A folder named by an environment variable.
  [[nodiscard]] static std::optional<std::filesystem::path> environment_folder(const char* name);
  // Sends the standard streams to the starting program's console where there is one.
  static void use_console();
  // Runs `handler` when the console interrupts the program; a later call replaces it.
  static void on_interrupt(std::function<void()> handler);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace auto_booster
