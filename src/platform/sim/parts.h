#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "platform/clock.h"
#include "platform/sim/access_rules.h"
#include "platform/sim/app_store.h"
#include "platform/sim/command_log.h"
#include "platform/sim/network_state.h"
#include "platform/sim/process_table.h"
#include "platform/sim/restore_points.h"
#include "platform/sim/sandbox_fs.h"
#include "platform/sim/scripted_runs.h"
#include "platform/sim/scripts.h"
#include "platform/sim/services.h"
#include "platform/sim/settings.h"
#include "platform/sim/sim_registry.h"
#include "platform/sim/virtual_clock.h"
#include "platform/sim/windows_layout.h"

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
  const Environment environment;
  RestoreState restore;
  ScriptTable scripts;
  Settings settings;
  CommandLog log;
  NetworkState network;
  AppStore apps;
  ProcessTable processes;
  ScriptedRuns scripted_runs;
  std::atomic<std::uint32_t> next_pid{4120};

  [[nodiscard]] std::uint32_t new_pid() { return next_pid.fetch_add(4); }
};

}  // namespace sim
