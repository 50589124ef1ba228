#pragma once

#include <windows.h>

#include <functional>
#include <optional>

#include "auto_booster_service/confirmation_dialog.h"
#include "auto_booster_service/whitelist_dialog.h"

namespace auto_booster::win32ui {

// Each runs its window on the calling thread until it closes; `on_open` gets the window so
// that another thread can close it as cancelled.
[[nodiscard]] bool run_confirmation_window(ProcessConfirmationDialog& dialog,
                                           const std::function<void(HWND)>& on_open);
[[nodiscard]] bool run_whitelist_window(WhitelistDialog& dialog,
                                        const std::function<void(HWND)>& on_open);

}  // namespace auto_booster::win32ui
