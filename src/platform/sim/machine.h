#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/sim/powershell/scripts.h"
#include "platform/sim/state/access_rules.h"
#include "platform/sim/state/accounts.h"
#include "platform/sim/state/app_store.h"
#include "platform/sim/state/network_state.h"
#include "platform/sim/state/process_table.h"
#include "platform/sim/state/restore_points.h"
#include "platform/sim/state/sandbox_fs.h"
#include "platform/sim/state/settings.h"
#include "platform/sim/state/sim_registry.h"
#include "platform/sim/state/system_figures.h"
#include "platform/sim/state/timer_state.h"
#include "platform/sim/state/virtual_clock.h"
#include "platform/sim/tools/command_log.h"
#include "platform/sim/tools/scripted_runs.h"
#include "platform/windows.h"

namespace sim {

struct Parts;
class SimProcesses;
class SimElevation;
class SimSystemInfo;
class SimNetwork;
class SimTasks;
class SimTimer;
class SimSystemLoad;
class SimWmi;
class SimAccounts;
class SimSession;
class SimShortcuts;

struct MachineOptions {
  std::filesystem::path sandbox;  // created when missing
  bool admin = false;
  platform::Clock* clock = nullptr;  // nullptr: the machine's own VirtualClock
  platform::Sleeper* sleeper = nullptr;
  // The thread sleeps and counter of the timer; nullptr: sleeps in the machine's time, as long
  // as the simulated timer makes them.
  platform::SleepTimer* sleep_timer = nullptr;
};

// A simulated Windows PC: a model of the state the program reads and changes, with emulators
// of the command-line tools it runs. Safe to use from many threads at once.
class Machine final : public platform::Windows {
 public:
  // An empty machine: the hives, the Windows folders and the environment, no services.
  explicit Machine(MachineOptions options);
  ~Machine() override;
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // A plausible Windows 11 gaming PC.
  [[nodiscard]] static std::unique_ptr<Machine> fresh(MachineOptions options);
  // The machine saved in `state_file`, or a fresh one when it is missing or unreadable.
  [[nodiscard]] static std::unique_ptr<Machine> load(MachineOptions options,
                                                     const std::filesystem::path& state_file);
  // Writes the whole state through a temporary file and a rename.
  [[nodiscard]] bool save(const std::filesystem::path& state_file) const;

  [[nodiscard]] platform::Registry& registry() override;
  [[nodiscard]] platform::Processes& processes() override;
  [[nodiscard]] platform::Elevation& elevation() override;
  [[nodiscard]] platform::SystemInfo& system() override;
  [[nodiscard]] platform::FileSystem& files() override;
  [[nodiscard]] platform::Network& network() override;
  [[nodiscard]] platform::TaskScheduler& tasks() override;
  [[nodiscard]] platform::SystemLoad& load() override;
  [[nodiscard]] platform::Wmi& wmi() override;
  [[nodiscard]] platform::Accounts& accounts() override;
  [[nodiscard]] platform::Session& session() override;
  [[nodiscard]] platform::Shortcuts& shortcuts() override;
  [[nodiscard]] platform::Clock& clock() override;
  [[nodiscard]] platform::Sleeper& sleeper() override;
  [[nodiscard]] platform::Timer& timer() override;

  [[nodiscard]] bool is_admin() const;
  void set_admin(bool admin);
  void set_prompt(Prompt prompt);
  [[nodiscard]] int prompts_shown() const;
  void set_version(platform::VersionNumbers version);
  void set_ui_language(std::uint16_t langid);
  // Where a tool printed English because the simulator has no real wording of the display
  // language for it: "{tool} 0x{LANGID}" entries.
  [[nodiscard]] std::set<std::string> language_fallbacks() const;
  void set_physical_memory(std::uint64_t bytes);
  void set_hardware(Hardware hardware);
  // Whether WMI delivers process-creation events (on until a test turns it off).
  void set_process_events(bool available);
  void set_command_latency(std::chrono::milliseconds latency);
  void set_command_latency(const std::string& program, std::chrono::milliseconds latency);
  void register_script(std::string script, ScriptHandler handler);

  // The registry without any access rule, for fixtures.
  [[nodiscard]] RegistryStore& raw_registry();
  void add_access_rule(AccessRule rule);
  // Makes a key of HKCU and everything below it unreadable and unwritable for a standard user.
  void deny_user_writes(std::string_view path);

  [[nodiscard]] std::vector<std::vector<std::string>> command_history() const;
  [[nodiscard]] std::vector<CommandRecord> command_log() const;

  // Where a Windows path lies in the sandbox; empty for a path that names no drive location.
  [[nodiscard]] std::filesystem::path host_path(std::string_view windows_path) const;

  [[nodiscard]] bool service_running(std::string_view name) const;
  void set_service_running(std::string_view name, bool running);

  [[nodiscard]] bool system_restore_enabled() const;
  void set_system_restore_enabled(bool enabled);
  [[nodiscard]] std::vector<RestorePoint> restore_points() const;
  void set_restore_points(std::vector<RestorePoint> points);

  // nullptr when a clock was injected.
  [[nodiscard]] VirtualClock* virtual_clock();

  // The running programs, the drives with their folder permissions, and scripted tool runs.
  [[nodiscard]] ProcessTable& process_table();
  [[nodiscard]] std::uint32_t new_pid();
  [[nodiscard]] SandboxFs& sandbox();
  void script_run(std::string key, ScriptedRun run);

  // The adapters, TCP/IP globals and resolvers; the machine side of app packages and winget.
  [[nodiscard]] NetworkState& network_state();
  [[nodiscard]] AppStore& app_store();
  // The system timer's range and the processes' requests.
  [[nodiscard]] TimerState& timer_state();

  // The load counters, drive C:, and what nvidia-smi and WMI report of the GPU.
  [[nodiscard]] SystemFigures& figures();
  // Replaces the display adapters (their registry keys); the NVIDIA tool is installed exactly
  // when one of them is an NVIDIA adapter.
  void set_display_adapters(const std::vector<std::string>& driver_descriptions);
  // The local accounts, their profiles and sessions. Signing in is what a user does at the
  // lock screen; do it before the machine is shared between threads.
  [[nodiscard]] AccountTable& account_table();
  bool sign_in(std::string_view name, std::string_view password);
  void sign_out(std::string_view name);

 private:
  std::unique_ptr<Parts> parts_;
  std::unique_ptr<GuardedRegistry> registry_;
  std::unique_ptr<SimProcesses> processes_;
  std::unique_ptr<SimElevation> elevation_;
  std::unique_ptr<SimSystemInfo> system_;
  std::unique_ptr<SimNetwork> network_;
  std::unique_ptr<SimTasks> tasks_;
  std::unique_ptr<SimTimer> timer_;
  std::unique_ptr<SimSystemLoad> load_;
  std::unique_ptr<SimWmi> wmi_;
  std::unique_ptr<SimAccounts> accounts_;
  std::unique_ptr<SimSession> session_;
  std::unique_ptr<SimShortcuts> shortcuts_;
};

}  // namespace sim
