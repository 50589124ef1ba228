#pragma once

#include <array>
#include <string>
#include <string_view>

#include <spdlog/logger.h>

#include "optimizers/maintenance_result.h"

namespace optimizers {
class Torvane;
}

namespace views {

// One operation of the Maintenance page: its button, its engine operation and its
// information button.
struct MaintenanceOperation {
  std::string_view caption_key;
  std::string_view icon;
  bool repair;  // the System Repair group, whose icons are in `success`; Cleanup's in `accent`
  std::string_view action_key;
  std::string_view confirm_key;  // empty: a click runs it at once
  std::string_view info_key;
  std::string_view tooltip_key;
  std::string_view info_title_key;
  std::string_view info_content_key;
};

// In button order: the four Cleanup operations, then the four System Repair ones.
extern const std::array<MaintenanceOperation, 8> MAINTENANCE_OPERATIONS;

// The repair tools, which report an estimated progress while they run.
[[nodiscard]] bool is_long_action(std::string_view action_key);

// "Running Clean Temp..." for "clean_temp": the key's words capitalised.
[[nodiscard]] std::string running_caption(std::string_view action_key);

// Runs the engine operation of an action key on the calling thread; an unknown key is a
// failure "Unknown action: {key}", logged. `progress` goes to the repair tools.
[[nodiscard]] optimizers::MaintenanceResult run_engine_action(
    optimizers::Torvane& engine, std::string_view action_key,
    const optimizers::RepairProgressCallback& progress, spdlog::logger& logger);

// The shader clean as the page reports it: the entries that stayed are named, and a clean that
// could delete none of them is a failure.
[[nodiscard]] optimizers::MaintenanceResult shader_cache_result(
    const optimizers::FolderCleanReport& report);

}  // namespace views
