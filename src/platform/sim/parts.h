#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>

#include "platform/clock.h"
#include "platform/sim/powershell/scripts.h"
#include "platform/sim/state/access_rules.h"
#include "platform/sim/state/accounts.h"
#include "platform/sim/state/app_store.h"
#include "platform/sim/state/network_state.h"
#include "platform/sim/state/process_table.h"
#include "platform/sim/state/restore_points.h"
#include "platform/sim/state/sandbox_fs.h"
#include "platform/sim/state/services.h"
#include "platform/sim/state/settings.h"
#include "platform/sim/state/sim_registry.h"
#include "platform/sim/state/system_figures.h"
#include "platform/sim/state/timer_state.h"
#include "platform/sim/state/virtual_clock.h"
#include "platform/sim/state/windows_layout.h"
#include "platform/sim/tools/command_log.h"
#include "platform/sim/tools/scripted_runs.h"

namespace sim {

// The clock and sleeper of a machine; children share it, so they may outlive the machine.
struct TimeBase {
  std::shared_ptr<VirtualClock> own;  // absent when a clock was injected
  platform::Clock* clock = nullptr;
  platform::Sleeper* sleeper = nullptr;
};

// Everything the simulated PC consists of, shared by the platform interfaces it offers and by
// the command emulators. Each component guards itself.
struct Parts {
  Parts(std::filesystem::path sandbox, platform::Clock* clock, platform::Sleeper* sleeper);

  std::shared_ptr<TimeBase> time;
  RegistryStore store;
  AccessRules rules;
  ServiceStates services;
  SandboxFs files;
  AccountTable accounts;
  RestoreState restore;
  ScriptTable scripts;
  Settings settings;
  CommandLog log;
  NetworkState network;
  AppStore apps;
  SystemFigures figures;
  ProcessTable processes;
  ScriptedRuns scripted_runs;
  TimerState timer;
  std::atomic<std::uint32_t> next_pid{4120};

  [[nodiscard]] std::uint32_t new_pid() { return next_pid.fetch_add(4); }

  // The environment of the console user's processes, a copy; another user's sign-in replaces
  // it.
  [[nodiscard]] Environment environment() const;
  void set_environment(Environment environment);

 private:
  mutable std::mutex environment_mutex_;  // guards environment_
  Environment environment_;
};

}  // namespace sim
