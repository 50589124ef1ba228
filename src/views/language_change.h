#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/logger.h>
#include <QString>

#include "views/menu.h"
#include "views/view_switching.h"

class QObject;

namespace views {

// The views in the order the language change re-texts them.
inline constexpr std::array<std::string_view, 9> kRetextOrder = {
    "quick_optimize",   "debloat",        "full_optimize", "game_booster", "maintenance",
    "timer_resolution", "shadow_profile", "scan",          "results"};

struct RetextScreen {
  std::string view_id;
  std::string name;  // the English label of the restart note
  std::function<void(const std::string& lang)> rebuild;
};

// The present views that have a re-text, in kRetextOrder; absent views are left out.
[[nodiscard]] std::vector<RetextScreen> retext_screens(const ViewSwitcher& switcher);

struct RetextResult {
  std::vector<std::string> rebuilt;
  std::vector<std::string> failed;
};

// Re-texts the screens one per turn of the event loop of `context`'s thread, so that the page
// stays alive (the Apply button's ring turns) between screens; then calls `done`. A screen
// whose re-text throws is logged and listed as failed, and the others go on. Dropped when
// `context` is destroyed first.
void rebuild_screens_stepwise(QObject* context, std::vector<RetextScreen> screens, std::string lang,
                              std::shared_ptr<spdlog::logger> logger,
                              std::function<void(RetextResult)> done);

// The status line's restart note: a line break, "⚠ ", `restart_needed`, ": " and the names.
[[nodiscard]] QString restart_note(const TextLookup& get_text, std::string_view lang,
                                   const std::vector<std::string>& failed);

}  // namespace views
