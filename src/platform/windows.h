#pragma once

#include "platform/accounts.h"
#include "platform/clock.h"
#include "platform/elevation.h"
#include "platform/file_system.h"
#include "platform/network.h"
#include "platform/processes.h"
#include "platform/registry.h"
#include "platform/session.h"
#include "platform/shortcuts.h"
#include "platform/system_info.h"
#include "platform/task_scheduler.h"
#include "platform/system_load.h"
#include "platform/timer.h"
#include "platform/wmi.h"

namespace platform {

// Everything the core asks of the machine it runs on: the real Windows PC (win32/) or the
// simulated one (sim/). Core code takes this, or the narrower interfaces, by reference.
class Windows {
 public:
  virtual ~Windows() = default;
  [[nodiscard]] virtual Registry& registry() = 0;
  [[nodiscard]] virtual Processes& processes() = 0;
  [[nodiscard]] virtual Elevation& elevation() = 0;
  [[nodiscard]] virtual SystemInfo& system() = 0;
  [[nodiscard]] virtual FileSystem& files() = 0;
  [[nodiscard]] virtual Network& network() = 0;
  [[nodiscard]] virtual TaskScheduler& tasks() = 0;
  [[nodiscard]] virtual SystemLoad& load() = 0;
  [[nodiscard]] virtual Wmi& wmi() = 0;
  [[nodiscard]] virtual Accounts& accounts() = 0;
  [[nodiscard]] virtual Session& session() = 0;
  [[nodiscard]] virtual Shortcuts& shortcuts() = 0;
  [[nodiscard]] virtual Clock& clock() = 0;
  [[nodiscard]] virtual Sleeper& sleeper() = 0;
  [[nodiscard]] virtual Timer& timer() = 0;
};

}  // namespace platform
