#pragma once

#include <memory>

#include "auto_booster_service/service_ui.h"

namespace auto_booster {

// The tray and dialogs of this build: the Win32 API on Windows, a thin Qt form on Linux. Made
// on the main thread, which then runs the tray.
[[nodiscard]] std::unique_ptr<ServiceUi> make_native_ui(int& argc, char** argv);

}  // namespace auto_booster
