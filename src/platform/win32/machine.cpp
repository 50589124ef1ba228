#include "platform/win32/machine.h"

namespace win32 {

platform::Registry& Machine::registry() { return registry_; }
platform::Processes& Machine::processes() { return processes_; }
platform::Elevation& Machine::elevation() { return elevation_; }
platform::SystemInfo& Machine::system() { return system_; }
platform::FileSystem& Machine::files() { return files_; }
platform::Network& Machine::network() { return network_; }
platform::TaskScheduler& Machine::tasks() { return tasks_; }
platform::SystemLoad& Machine::load() { return load_; }
platform::Wmi& Machine::wmi() { return wmi_; }
platform::Accounts& Machine::accounts() { return accounts_; }
platform::Session& Machine::session() { return session_; }
platform::Shortcuts& Machine::shortcuts() { return shortcuts_; }
platform::Clock& Machine::clock() { return clock_; }
platform::Sleeper& Machine::sleeper() { return clock_; }
platform::Timer& Machine::timer() { return timer_; }

}  // namespace win32
