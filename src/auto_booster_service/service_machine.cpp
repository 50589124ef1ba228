/*
 * Gives the service one interface to the machine it runs on, with the platform chosen at compile
 * time. On Windows it drives the real PC and there is nothing to save; elsewhere it loads a
 * simulated PC from the data folder on construction and writes it back in save(). The caller must
 * therefore call save() after its changes, since destruction does not.
 */
#include "auto_booster_service/service_machine.h"

#include <cstdlib>
#include <string>

#include "utils/logging.h"

#ifdef _WIN32
#include "platform/win32/console.h"
#include "platform/win32/machine.h"
#include "platform/win32/process_locks.h"
#else
#include "platform/host/console.h"
#include "platform/host/process_locks.h"
#include "platform/sim/machine.h"
#include "platform/system_clock.h"
#endif

namespace auto_booster {

#ifdef _WIN32

struct ServiceMachine::Impl {
  win32::Machine machine;
  win32::ProcessLocks locks;
};

// The data folder goes unused here, as the real machine keeps its own state.
ServiceMachine::ServiceMachine(const std::filesystem::path&) : impl_(std::make_unique<Impl>()) {}

platform::Windows& ServiceMachine::windows() { return impl_->machine; }
void ServiceMachine::save() {}

std::optional<std::filesystem::path> ServiceMachine::environment_folder(const char* name) {
  // Widens character by character, which is right for plain ASCII variable names such as APPDATA.
  const std::wstring wide(name, name + std::char_traits<char>::length(name));
  // The wide lookup keeps folder names that the narrow code page cannot express.
  const wchar_t* value = ::_wgetenv(wide.c_str());
  if (value == nullptr || *value == L'\0') return std::nullopt;
  return std::filesystem::path(value);
}

void ServiceMachine::use_console() { win32::use_parent_console(); }

void ServiceMachine::on_interrupt(std::function<void()> handler) {
  win32::on_console_interrupt(std::move(handler));
}

#else

// The application's files for its simulated PC, shared with it.
constexpr const char* kSimulatedStateFile = "simulated_pc.json";
constexpr const char* kSimulatedSandbox = "simulated_pc";

// The machine holds pointers to the clock. Members are destroyed in reverse order, so the clock,
// declared first, outlives it.
struct ServiceMachine::Impl {
  std::filesystem::path state_file;
  platform::SystemClock clock;
  std::unique_ptr<sim::Machine> machine;
  host::ProcessLocks locks;
};

ServiceMachine::ServiceMachine(const std::filesystem::path& data_dir)
    : impl_(std::make_unique<Impl>()) {
  impl_->state_file = data_dir / kSimulatedStateFile;
  // One clock object serves for both telling the time and sleeping. Its address stays valid
  // because Impl lives on the heap and is not moved.
  impl_->machine = sim::Machine::load(
      {.sandbox = data_dir / kSimulatedSandbox, .clock = &impl_->clock, .sleeper = &impl_->clock},
      impl_->state_file);
}

platform::Windows& ServiceMachine::windows() { return *impl_->machine; }

void ServiceMachine::save() {
  // A failed save is only logged; the caller gets no sign of it and the exit code stays the same.
  if (!impl_->machine->save(impl_->state_file)) {
    utils::get_logger("auto_booster_service")
        ->error("Could not save the simulated PC to {}", impl_->state_file.string());
  }
}

std::optional<std::filesystem::path> ServiceMachine::environment_folder(const char* name) {
  const char* value = std::getenv(name);
  // An empty variable counts as unset, so the caller's fallback applies instead of an empty path.
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::filesystem::path(value);
}

void ServiceMachine::use_console() {}

void ServiceMachine::on_interrupt(std::function<void()> handler) {
  host::on_console_interrupt(std::move(handler));
}

#endif

// Defined here because unique_ptr needs the complete Impl to delete it, and the header only
// declares that type.
ServiceMachine::~ServiceMachine() = default;
platform::ProcessLocks& ServiceMachine::locks() { return impl_->locks; }

}  // namespace auto_booster
