#include "views/maintenance_actions.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "optimizers/optimizer.h"

namespace views {
namespace {

using optimizers::MaintenanceResult;

constexpr std::size_t kEntriesNamed = 3;

// A bool-answering cleaner with the texts of its two answers.
struct WrappedAction {
  std::string_view action_key;
  bool (optimizers::Torvane::*operation)();
  std::string_view message;
  std::string_view error;
};

constexpr std::array<WrappedAction, 2> kWrappedActions = {{
    {"clear_game_launchers", &optimizers::Torvane::_clear_game_launchers_cache,
     "Game launchers cache cleared", "Failed to clear launchers cache"},
    {"reset_network", &optimizers::Torvane::_reset_network,
     "Network reset completed. Restart recommended.", "Failed to reset network"},
}};

// The entry as the user knows it: its cache folder and its own name.
std::string short_entry(const std::string& path) {
  const auto last = path.rfind('\\');
  if (last == std::string::npos || last == 0) return path;
  const auto before = path.rfind('\\', last - 1);
  return before == std::string::npos ? path : path.substr(before + 1);
}

std::string entries_left(const std::vector<std::string>& left) {
  std::vector<std::string> named;
  for (std::size_t i = 0; i < left.size() && i < kEntriesNamed; ++i) {
    named.push_back(short_entry(left[i]));
  }
  std::string text = fmt::format("{} {} in use stayed: {}", left.size(),
                                 left.size() == 1 ? "entry" : "entries", fmt::join(named, ", "));
  if (left.size() > kEntriesNamed) text += fmt::format(" (+{} more)", left.size() - kEntriesNamed);
  return text;
}

}  // namespace

const std::array<MaintenanceOperation, 8> MAINTENANCE_OPERATIONS = {{
    {"clean_temp", "delete_sweep", false, "clean_temp", "", "clean_temp", "tooltip_clean_temp",
     "maint_clean_temp_info_title", "maint_clean_temp_info_content"},
    {"update_cache", "cached", false, "clean_update", "", "update_cache", "tooltip_update_cache",
     "maint_update_cache_info_title", "maint_update_cache_info_content"},
    {"clear_shaders", "layers_clear", false, "clear_shader_cache", "", "shaders", "tooltip_shaders",
     "maint_clear_shaders_info_title", "maint_clear_shaders_info_content"},
    {"game_launchers", "videogame_asset", false, "clear_game_launchers", "", "launchers",
     "tooltip_launchers", "maint_launchers_info_title", "maint_launchers_info_content"},
    {"sfc_scan", "verified_user", true, "sfc_scan", "confirm_sfc_message", "sfc", "tooltip_sfc",
     "maint_sfc_info_title", "maint_sfc_info_content"},
    {"dism_repair", "healing", true, "dism_repair", "confirm_dism_message", "dism_repair",
     "tooltip_dism_repair", "maint_dism_repair_info_title", "maint_dism_repair_info_content"},
    {"dism_cleanup", "auto_delete", true, "dism_cleanup", "confirm_dism_cleanup_message",
     "dism_cleanup", "tooltip_dism_cleanup", "maint_dism_cleanup_info_title",
     "maint_dism_cleanup_info_content"},
    {"reset_network", "settings_ethernet", true, "reset_network", "confirm_network_reset_message",
     "reset_network", "tooltip_reset_network", "maint_reset_network_info_title",
     "maint_reset_network_info_content"},
}};

bool is_long_action(std::string_view action_key) {
  return action_key == "sfc_scan" || action_key == "dism_repair" || action_key == "dism_cleanup";
}

std::string running_caption(std::string_view action_key) {
  std::string words(action_key);
  bool word_start = true;
  for (char& c : words) {
    if (c == '_') {
      c = ' ';
      word_start = true;
      continue;
    }
    if (word_start) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    word_start = false;
  }
  return fmt::format("Running {}...", words);
}

MaintenanceResult shader_cache_result(const optimizers::FolderCleanReport& report) {
  if (report.left.empty()) return MaintenanceResult::ok("Shader cache cleared");
  if (report.removed > 0) {
    return MaintenanceResult::ok(
        fmt::format("Shader cache cleared; {}", entries_left(report.left)));
  }
  return MaintenanceResult::failed(
      fmt::format("Failed to clear shader cache: {}", entries_left(report.left)));
}

MaintenanceResult run_engine_action(optimizers::Torvane& engine, std::string_view action_key,
                                    const optimizers::RepairProgressCallback& progress,
                                    spdlog::logger& logger) {
  if (action_key == "clean_temp") return engine.clean_temp_files();
  if (action_key == "clean_update") return engine.clean_update_cache();
  if (action_key == "clear_shader_cache") return shader_cache_result(engine.clear_shader_cache());
  if (action_key == "sfc_scan") return engine.run_sfc_scan(progress);
  if (action_key == "dism_repair") return engine.run_dism_repair(progress);
  if (action_key == "dism_cleanup") return engine.run_dism_cleanup(progress);
  const auto wrapped = std::ranges::find(kWrappedActions, action_key, &WrappedAction::action_key);
  if (wrapped != kWrappedActions.end()) {
    return (engine.*wrapped->operation)() ? MaintenanceResult::ok(std::string(wrapped->message))
                                          : MaintenanceResult::failed(std::string(wrapped->error));
  }
  logger.warn("Unknown maintenance action: {}", action_key);
  return MaintenanceResult::failed(fmt::format("Unknown action: {}", action_key));
}

}  // namespace views
