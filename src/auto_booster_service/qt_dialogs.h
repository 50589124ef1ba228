#pragma once

#include <functional>
#include <optional>

#include <QDialog>

#include "auto_booster_service/confirmation_dialog.h"
#include "auto_booster_service/whitelist_dialog.h"

namespace auto_booster {

// The two dialogs as thin Qt forms over their models; each runs modal on the GUI thread.
[[nodiscard]] QDialog* make_confirmation_window(ProcessConfirmationDialog& dialog);
[[nodiscard]] QDialog* make_whitelist_window(WhitelistDialog& dialog,
                                             const std::function<void()>& on_save);

}  // namespace auto_booster
