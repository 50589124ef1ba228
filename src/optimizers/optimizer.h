#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "optimizers/results.h"
#include "optimizers/system_access.h"
#include "optimizers/timer_resolver.h"
#include "utils/windows_version.h"

namespace optimizers {

class Torvane;

// One switch of a page: the probe whose true answer means the tweak is in force, and the
// labelled action for each direction.
struct SwitchRow {
  std::string_view key;
  bool (*probe)(Torvane&);
  std::string_view apply_label;
  bool (*applier)(Torvane&);
  std::string_view restore_label;
  bool (*restorer)(Torvane&);
};

enum class SwitchPage { quick, full, debloat };

// Every row of a page in run order, rows limited to some Windows versions included.
[[nodiscard]] std::span<const SwitchRow> page_table(SwitchPage page);

using FixOperation = bool (*)(Torvane&);
// The operation that removes the issue of a fix key; null for an unknown key.
[[nodiscard]] FixOperation find_fix(std::string_view fix_action);

// The tweak engine: every tweak's applier, restorer and probe, the switch-page runs and their
// state getters, and the scan-driven run. The tweak methods live in one source file per
// family.
class Torvane : public SystemAccess {
 public:
  Torvane(platform::Windows& windows, utils::WindowsVersion& version,
          TimerResolver* timer_resolver = nullptr);

  // Runs and dispatch.
  OptimizationResult _execute_actions(const std::vector<LabelledAction>& actions,
                                      const ProgressCallback& progress_callback = {});
  OptimizeAllResult optimize_all(const std::vector<nlohmann::json>& issues,
                                 const ProgressCallback& progress_callback = {});
  bool _apply_fix(const std::string& fix_action);

  // Switch pages.
  [[nodiscard]] SwitchStates get_quick_optimize_states();
  [[nodiscard]] SwitchStates get_full_optimize_states();
  [[nodiscard]] SwitchStates get_nuclear_service_states();
  OptimizationResult quick_optimize_bidirectional(const OptionsRecord& options,
                                                  const ProgressCallback& progress_callback = {});
  OptimizationResult full_optimize_bidirectional(const OptionsRecord& options,
                                                 const ProgressCallback& progress_callback = {});
  OptimizationResult nuclear_optimize(const OptionsRecord& options,
                                      const ProgressCallback& progress_callback = {});
  // The rows a page offers on this Windows, in run order.
  [[nodiscard]] std::vector<const SwitchRow*> switch_rows(SwitchPage page);

  // Gaming and desktop tweaks.
  bool _enable_game_mode();
  bool _disable_game_mode();
  [[nodiscard]] bool _is_game_mode_enabled();
  bool _disable_fullscreen_optimizations();
  bool _restore_fullscreen_optimizations();
  [[nodiscard]] bool _is_fullscreen_optimizations_disabled();
  bool _disable_game_bar();
  bool _restore_game_bar();
  [[nodiscard]] bool _is_game_bar_disabled();
  bool _disable_gamebar_presence_writer();
  bool _restore_gamebar_presence_writer();
  [[nodiscard]] bool _is_gamebar_presence_writer_disabled();
  bool _enable_focus_assist_gaming();
  bool _restore_focus_assist();
  [[nodiscard]] bool _is_focus_assist_gaming_enabled();
  bool _disable_background_apps();
  bool _restore_background_apps();
  [[nodiscard]] bool _is_background_apps_disabled();
  bool _optimize_cpu_priority();
  bool _restore_cpu_priority();
  [[nodiscard]] bool _is_cpu_priority_optimized();
  bool _optimize_visual_effects();
  bool _restore_visual_effects();
  [[nodiscard]] bool _is_visual_effects_optimized();
  bool _disable_transparency();
  bool _restore_transparency();
  [[nodiscard]] bool _is_transparency_disabled();
  bool _disable_animations();
  bool _restore_animations();
  [[nodiscard]] bool _is_animations_disabled();
  bool _enable_hardware_acceleration();
  bool _disable_hardware_acceleration();
  [[nodiscard]] bool _is_hwaccel_enabled();

  // Power and memory tweaks.

  // Services, disk and privacy tweaks.

  // Full Optimize system tweaks.

  // Debloat service tweaks.

  // Network tweaks.

  // DNS benchmark and gaming DNS.

  // Debloat app packages, Xbox and OneDrive.

  // Copilot and Recall policies.

  // Maintenance operations and repair tools.
  bool _clean_temp_files();
  bool _clear_shader_cache();

  // Manual game booster.

  // Startup-entry manager.

  // Labels of the action run in progress; written only under the engine lock.
  std::vector<std::string> applied_optimizations;
  std::vector<std::string> errors;

  // Run fields, valid while an action run holds the engine lock.
  ProgressCallback _progress_callback;
  int _current_progress = 0;
  std::optional<std::vector<DnsBenchmarkEntry>> _dns_benchmark_results;
  std::optional<DnsSelected> _dns_selected;
  // Set by the Full Optimize screen around its run: (provider, label, address, latency, winner).
  std::function<void(const std::string&, const std::string&, const std::optional<std::string>&,
                     const std::string&, bool)>
      _dns_benchmark_callback;

 protected:
  [[nodiscard]] std::uint32_t _read_dword(Hive hive, std::string_view path, std::string_view name,
                                          std::uint32_t fallback);
  // The value as text, a DWORD in decimal digits.
  [[nodiscard]] std::string _read_text(Hive hive, std::string_view path, std::string_view name,
                                       std::string fallback);

  utils::WindowsVersion& version_;
  TimerResolver* _timer_resolver;
  std::mutex _lock;  // held for the whole of an action run, flush included

 private:
  SwitchStates probe_page(SwitchPage page);
  OptimizationResult run_page(SwitchPage page, const OptionsRecord& options,
                              const ProgressCallback& progress_callback);
  std::vector<LabelledAction> plan_actions(SwitchPage page, const OptionsRecord& options,
                                           const SwitchStates& states);
};

}  // namespace optimizers
