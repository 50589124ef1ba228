#include "app/machine.h"

#include <cstdint>
#include <vector>

#include "platform/process_tree.h"
#include "platform/system_clock.h"
#include "utils/logging.h"

#ifdef _WIN32
#include "platform/win32/machine.h"
#else
#include "platform/host/sleep_timer.h"
#include "platform/sim/machine.h"
#endif

namespace app {
namespace {

constexpr const char* kSimulatedStateFile = "simulated_pc.json";
constexpr const char* kSimulatedSandbox = "simulated_pc";

}  // namespace

#ifdef _WIN32

struct Machine::Impl {
  win32::Machine machine;
};

Machine::Machine(const std::filesystem::path&) : impl_(std::make_unique<Impl>()) {}

void Machine::save() {}

void Machine::end_own_children() {}

#else

struct Machine::Impl {
  std::filesystem::path state_file;
  platform::SystemClock clock;   // the program waits in real time on the simulated PC too
  host::SleepTimer sleep_timer;  // and measures sleeps of this machine, not simulated ones
  std::unique_ptr<sim::Machine> machine;
};

Machine::Machine(const std::filesystem::path& data_dir) : impl_(std::make_unique<Impl>()) {
  impl_->state_file = data_dir / kSimulatedStateFile;
  impl_->machine = sim::Machine::load({.sandbox = data_dir / kSimulatedSandbox,
                                       .clock = &impl_->clock,
                                       .sleeper = &impl_->clock,
                                       .sleep_timer = &impl_->sleep_timer},
                                      impl_->state_file);
  utils::get_logger("main")->info("Simulated PC: {}", impl_->state_file.string());
}

void Machine::save() {
  if (!impl_->machine->save(impl_->state_file)) {
    utils::get_logger("main")->error("Could not save the simulated PC to {}",
                                     impl_->state_file.string());
  }
}

void Machine::end_own_children() {
  platform::Processes& processes = impl_->machine->processes();
  const auto running = processes.list_processes();
  if (!running) return;
  std::vector<platform::TreeProcess> tree;
  for (const auto& entry : *running) tree.push_back({entry.pid, entry.parent_pid, std::nullopt});
  // The exit code of a forced end.
  constexpr std::uint32_t kKilledExitCode = 1;
  for (const std::uint32_t pid : platform::process_descendants(processes.current_pid(), tree)) {
    processes.terminate(pid, kKilledExitCode);
  }
}

#endif

Machine::~Machine() = default;

platform::Windows& Machine::windows() {
#ifdef _WIN32
  return impl_->machine;
#else
  return *impl_->machine;
#endif
}

}  // namespace app
