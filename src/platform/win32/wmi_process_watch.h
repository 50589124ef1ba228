#pragma once

#include "platform/processes.h"

namespace win32 {

// Creation events of Win32_Process instances through WMI, for the calling thread.
[[nodiscard]] platform::WatchOutcome watch_process_starts_through_wmi();

}  // namespace win32
