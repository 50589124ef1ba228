#pragma once

#include "platform/system_clock.h"
#include "platform/win32/accounts.h"
#include "platform/win32/elevation.h"
#include "platform/win32/file_system.h"
#include "platform/win32/network.h"
#include "platform/win32/processes.h"
#include "platform/win32/registry.h"
#include "platform/win32/session.h"
#include "platform/win32/shortcuts.h"
#include "platform/win32/system_info.h"
#include "platform/win32/task_scheduler.h"
#include "platform/win32/system_load.h"
#include "platform/win32/timer.h"
#include "platform/win32/wmi.h"
#include "platform/windows.h"

namespace win32 {

// The Windows PC the program runs on.
class Machine final : public platform::Windows {
 public:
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

 private:
  Registry registry_;
  Processes processes_;
  Elevation elevation_;
  SystemInfo system_;
  FileSystem files_;
  Network network_;
  TaskScheduler tasks_;
  SystemLoad load_;
  Wmi wmi_;
  Accounts accounts_;
  Session session_;
  Shortcuts shortcuts_;
  platform::SystemClock clock_;
  Timer timer_;
};

}  // namespace win32
