/*
 * Binds the simulated PC together: one Parts object holds the state, and the platform interfaces
 * handed to the program are thin objects that work on that same Parts. Fixtures change the state
 * through the setters and table accessors here, and the program then meets it through the
 * interfaces. A machine is built in layers: the constructor makes the empty layout, fresh adds the
 * stock state, and load puts a saved state on top.
 */
#include "platform/sim/machine.h"

#include <system_error>

#include "platform/sim/fresh/fresh_state.h"
#include "platform/sim/parts.h"
#include "platform/sim/sim_load.h"
#include "platform/sim/sim_accounts.h"
#include "platform/sim/sim_network.h"
#include "platform/sim/sim_processes.h"
#include "platform/sim/sim_system_info.h"
#include "platform/sim/sim_tasks.h"
#include "platform/sim/sim_timer.h"
#include "platform/sim/state/state_json.h"

namespace sim {
namespace {

// Runs for each new Machine, also over a sandbox folder that already has content, so it has to
// leave existing files as they are.
void create_layout(SandboxFs& files) {
  // The error_code overload keeps a failure to create the root from throwing; the code is not
  // looked at afterwards.
  std::error_code ec;
  std::filesystem::create_directories(files.root(), ec);
  for (const auto folder : stock_folders()) files.make_directories(folder);
  for (const auto file : stock_system_files()) {
    // Without this test, opening a used sandbox again would replace the content of its system
    // files with nothing.
    if (!files.is_file(file)) (void)files.write_file(file, "");
  }
}

}  // namespace

// The order of the members matters: parts_ is declared first, so it exists before the objects that
// take *parts_ and is destroyed after them. The registry's callback holds a plain pointer to Parts
// for the same reason, and it reads the admin flag when called, so a later set_admin counts
// without rebuilding the registry.
Machine::Machine(MachineOptions options)
    : parts_(std::make_unique<Parts>(options.sandbox, options.clock, options.sleeper)),
      registry_(std::make_unique<GuardedRegistry>(
          parts_->store, parts_->rules,
          [parts = parts_.get()] { return parts->settings.admin(); })),
      processes_(std::make_unique<SimProcesses>(*parts_)),
      elevation_(std::make_unique<SimElevation>(*parts_)),
      system_(std::make_unique<SimSystemInfo>(*parts_)),
      network_(std::make_unique<SimNetwork>(*parts_)),
      tasks_(std::make_unique<SimTasks>(*parts_)),
      timer_(std::make_unique<SimTimer>(*parts_, options.sleep_timer)),
      load_(std::make_unique<SimSystemLoad>(*parts_)),
      wmi_(std::make_unique<SimWmi>(*parts_)),
      accounts_(std::make_unique<SimAccounts>(*parts_)),
      session_(std::make_unique<SimSession>(*parts_)),
      shortcuts_(std::make_unique<SimShortcuts>(*parts_)) {
  // Set before the layout is made, since the sandbox's admin test reads this flag.
  parts_->settings.set_admin(options.admin);
  create_layout(parts_->files);
}

// Defined here because Parts and the Sim classes are only forward-declared in the header, and
// unique_ptr needs the complete types to delete them.
Machine::~Machine() = default;

std::unique_ptr<Machine> Machine::fresh(MachineOptions options) {
  auto machine = std::make_unique<Machine>(std::move(options));
  apply_fresh_state(*machine);
  return machine;
}

std::unique_ptr<Machine> Machine::load(MachineOptions options,
                                       const std::filesystem::path& state_file) {
  // The saved state is read into a machine that is already fresh. The result is dropped, so a
  // caller cannot tell a restored machine from a fresh one.
  auto machine = fresh(std::move(options));
  (void)load_state_file(state_file, *machine->parts_);
  return machine;
}

bool Machine::save(const std::filesystem::path& state_file) const {
  return save_state_file(state_file, *parts_);
}

// The references returned by these accessors point into the machine and must not outlive it; an
// injected clock or sleeper stays the caller's.
platform::Registry& Machine::registry() { return *registry_; }
platform::Processes& Machine::processes() { return *processes_; }
platform::Elevation& Machine::elevation() { return *elevation_; }
platform::SystemInfo& Machine::system() { return *system_; }
// No adapter object here: the sandbox file system implements the interface itself, so files() and
// sandbox() return the same object.
platform::FileSystem& Machine::files() { return parts_->files; }
platform::Network& Machine::network() { return *network_; }
platform::TaskScheduler& Machine::tasks() { return *tasks_; }
platform::SystemLoad& Machine::load() { return *load_; }
platform::Wmi& Machine::wmi() { return *wmi_; }
platform::Accounts& Machine::accounts() { return *accounts_; }
platform::Session& Machine::session() { return *session_; }
platform::Shortcuts& Machine::shortcuts() { return *shortcuts_; }
platform::Clock& Machine::clock() { return *parts_->time->clock; }
platform::Sleeper& Machine::sleeper() { return *parts_->time->sleeper; }
platform::Timer& Machine::timer() { return *timer_; }

bool Machine::is_admin() const { return parts_->settings.admin(); }
// One flag serves is_admin, the registry guard and the sandbox's admin test, so they switch
// together.
void Machine::set_admin(bool admin) { parts_->settings.set_admin(admin); }
void Machine::set_prompt(Prompt prompt) { parts_->settings.set_prompt(prompt); }
int Machine::prompts_shown() const { return parts_->settings.prompts_shown(); }

// The version lives in two places, the settings and the registry values. Both are updated here;
// changing one alone would let two ways of asking for the version disagree.
void Machine::set_version(platform::VersionNumbers version) {
  parts_->settings.set_version(version);
  write_version_values(parts_->store, version);
}

void Machine::set_command_latency(std::chrono::milliseconds latency) {
  parts_->settings.set_latency(latency);
}

void Machine::set_command_latency(const std::string& program, std::chrono::milliseconds latency) {
  parts_->settings.set_latency(program, latency);
}

void Machine::register_script(std::string script, ScriptHandler handler) {
  parts_->scripts.add(std::move(script), std::move(handler));
}

// The same store that registry() guards, so what a fixture writes here is what the program finds
// there, subject to the access rules.
RegistryStore& Machine::raw_registry() { return parts_->store; }

void Machine::add_access_rule(AccessRule rule) { parts_->rules.add(std::move(rule)); }

void Machine::deny_user_writes(std::string_view path) {
  // The path is copied into the rule, so the caller's view may end after the call.
  add_access_rule({platform::Hive::current_user, std::string(path), true, true});
}

std::vector<std::vector<std::string>> Machine::command_history() const {
  std::vector<std::vector<std::string>> history;
  for (auto& record : parts_->log.records()) history.push_back(std::move(record.args));
  return history;
}

std::vector<CommandRecord> Machine::command_log() const { return parts_->log.records(); }

std::filesystem::path Machine::host_path(std::string_view windows_path) const {
  return parts_->files.host_path(windows_path);
}

bool Machine::service_running(std::string_view name) const {
  return parts_->services.running(name);
}

void Machine::set_service_running(std::string_view name, bool running) {
  parts_->services.set_running(name, running);
}

bool Machine::system_restore_enabled() const { return parts_->restore.enabled(); }
void Machine::set_system_restore_enabled(bool enabled) { parts_->restore.set_enabled(enabled); }
std::vector<RestorePoint> Machine::restore_points() const { return parts_->restore.points(); }

void Machine::set_restore_points(std::vector<RestorePoint> points) {
  parts_->restore.replace(std::move(points));
}

VirtualClock* Machine::virtual_clock() {
  auto* own = parts_->time->own.get();
  // An own clock alone is not enough: when the injected clock cannot sleep and no sleeper was
  // given, make_time creates a VirtualClock just for sleeping. It then differs from the clock in
  // use, and the result is nullptr.
  return own != nullptr && own == parts_->time->clock ? own : nullptr;
}

void Machine::set_ui_language(std::uint16_t langid) { parts_->settings.set_ui_language(langid); }

void Machine::set_hardware(Hardware hardware) {
  parts_->settings.set_hardware(std::move(hardware));
}
std::set<std::string> Machine::language_fallbacks() const {
  return parts_->settings.language_fallbacks();
}
void Machine::set_physical_memory(std::uint64_t bytes) {
  parts_->settings.set_physical_memory(bytes);
}
void Machine::set_process_events(bool available) { parts_->settings.set_process_events(available); }

ProcessTable& Machine::process_table() { return parts_->processes; }
// The counter starts at 4120 and moves in steps of 4, so the first two calls on an untouched
// counter give 4120 and 4124. The step is atomic, so concurrent callers get different numbers.
std::uint32_t Machine::new_pid() { return parts_->new_pid(); }
SandboxFs& Machine::sandbox() { return parts_->files; }
void Machine::script_run(std::string key, ScriptedRun run) {
  parts_->scripted_runs.set(std::move(key), run);
}

NetworkState& Machine::network_state() { return parts_->network; }
AppStore& Machine::app_store() { return parts_->apps; }
TimerState& Machine::timer_state() { return parts_->timer; }

SystemFigures& Machine::figures() { return parts_->figures; }

void Machine::set_display_adapters(const std::vector<std::string>& driver_descriptions) {
  // The sim:: prefix is needed: an unqualified name would find this member function and not the
  // free one. The same holds for sign_in and sign_out below.
  sim::set_display_adapters(*parts_, driver_descriptions);
}

AccountTable& Machine::account_table() { return parts_->accounts; }

bool Machine::sign_in(std::string_view name, std::string_view password) {
  return sim::sign_in(*parts_, name, password);
}

void Machine::sign_out(std::string_view name) { sim::sign_out(*parts_, name); }

}  // namespace sim
