#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "optimizers/game_booster.h"
#include "optimizers/maintenance_result.h"
#include "optimizers/results.h"
#include "optimizers/startup_apps.h"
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
  // The Quick run that only turns on what is wanted and not in force; nothing is restored.
  OptimizationResult quick_optimize_apply_only(const OptionsRecord& options,
                                               const ProgressCallback& progress_callback = {});
  OptimizationResult full_optimize_bidirectional(const OptionsRecord& options,
                                                 const ProgressCallback& progress_callback = {});
  OptimizationResult nuclear_optimize(const OptionsRecord& options,
                                      const ProgressCallback& progress_callback = {});
  [[nodiscard]] bool is_win11() { return version_.is_win11(); }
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
  bool _set_high_performance();
  bool _restore_balanced_power();
  [[nodiscard]] bool _is_high_performance_active();
  bool _optimize_advanced_power_settings();
  bool _restore_advanced_power_settings();
  [[nodiscard]] bool _is_advanced_power_optimized();
  bool _configure_usb_power_management();
  bool _restore_usb_power_management();
  [[nodiscard]] bool _is_usb_power_optimized();
  bool _disable_memory_compression();
  bool _restore_memory_compression();
  [[nodiscard]] bool _is_memory_compression_disabled();
  bool _optimize_prefetch_superfetch();
  bool _restore_prefetch();
  [[nodiscard]] bool _is_prefetch_optimized();

  // Services, disk and privacy tweaks.
  bool _disable_unnecessary_services();
  bool _restore_unnecessary_services();
  [[nodiscard]] bool _is_unnecessary_services_disabled();
  bool _disable_search_indexing();
  bool _restore_search_indexing();
  [[nodiscard]] bool _is_search_indexing_disabled();
  bool _optimize_ssd();
  bool _restore_ssd();
  [[nodiscard]] bool _is_ssd_optimized();
  bool _disable_hibernation();
  bool _restore_hibernation();
  [[nodiscard]] bool _is_hibernation_disabled();
  bool _disable_cortana();
  bool _restore_cortana();
  [[nodiscard]] bool _is_cortana_disabled();
  bool _disable_advertising_id();
  bool _restore_advertising();
  [[nodiscard]] bool _is_advertising_disabled();
  bool _disable_feedback();
  bool _restore_feedback();
  [[nodiscard]] bool _is_feedback_disabled();
  bool _disable_notifications();
  bool _restore_notifications();
  [[nodiscard]] bool _is_notifications_disabled();
  // A command line split at its blanks, for lines that are also queued as they stand.
  [[nodiscard]] static std::vector<std::string> _command_words(std::string_view line);

  // Full Optimize system tweaks.
  bool _optimize_priority_boost();
  bool _restore_priority_boost();
  [[nodiscard]] bool _is_priority_boost_optimized();
  bool _disable_scheduled_tasks();
  bool _restore_scheduled_tasks();
  [[nodiscard]] bool _is_scheduled_tasks_disabled();
  bool _disable_autologgers();
  bool _restore_autologgers();
  [[nodiscard]] bool _is_autologgers_disabled();
  bool _disable_diagnostic_services();
  bool _restore_diagnostic_services();
  [[nodiscard]] bool _is_diagnostic_services_disabled();
  bool _optimize_shutdown_speed();
  bool _restore_shutdown_speed();
  [[nodiscard]] bool _is_shutdown_speed_optimized();
  bool _optimize_ntfs_advanced();
  bool _restore_ntfs_advanced();
  [[nodiscard]] bool _is_ntfs_advanced_optimized();
  bool _optimize_bcd_tweaks();
  bool _restore_bcd_tweaks();
  [[nodiscard]] bool _is_bcd_tweaks_optimized();
  bool _disable_content_delivery();
  bool _restore_content_delivery();
  [[nodiscard]] bool _is_content_delivery_disabled();
  bool _optimize_gpu_tdr();
  bool _restore_gpu_tdr();
  [[nodiscard]] bool _is_gpu_tdr_optimized();
  bool _optimize_svchost_split();
  bool _restore_svchost_split();
  [[nodiscard]] bool _is_svchost_split_optimized();
  // Sets a marker of SOFTWARE\Torvane to 1, after the elevated batch when it stands for
  // queued lines.
  void _set_marker(const char* name, bool lines_queued);
  bool _set_ntfs_behaviour(bool optimize);
  // Runs the boot lines with rights, else queues them untried; answers whether it queued.
  bool _run_bcd_lines(std::span<const char* const> lines);

  // Debloat service tweaks.
  // Start value 3 or 4; false for any other value or when it cannot be read.
  [[nodiscard]] bool _is_service_disabled(std::string_view service_name);
  // Start value 4 only.
  [[nodiscard]] bool _is_service_strictly_disabled(std::string_view service_name);
  // Stops and disables each service, queueing what is refused; true for a non-empty list.
  bool _disable_services_list(const std::vector<std::string_view>& services,
                              std::string_view category_name);
  // Sets each service to automatic start and starts it, queueing what is refused; true for a
  // non-empty list.
  bool _enable_services_list(const std::vector<std::string_view>& services,
                             std::string_view category_name);
  // Starts a tool itself, hidden with captured output: a time-out or a missing tool is an
  // outcome without output whose reason `_run_error_text` tells.
  platform::RunOutcome _run_direct(const std::vector<std::string>& args,
                                   std::chrono::milliseconds timeout);
  [[nodiscard]] static std::string _run_error_text(const platform::RunOutcome& outcome);
  // `_run_direct` of `sc` with `args`.
  platform::RunOutcome _run_sc_direct(const std::vector<std::string>& args,
                                      std::chrono::milliseconds timeout);
  bool _disable_windows_search();
  bool _restore_windows_search();
  [[nodiscard]] bool _is_search_disabled();
  bool _disable_print_spooler();
  bool _restore_print_spooler();
  [[nodiscard]] bool _is_print_spooler_disabled();
  bool _disable_remote_services();
  bool _restore_remote_services();
  [[nodiscard]] bool _check_remote_disabled();
  bool _disable_network_services();
  bool _restore_network_services();
  [[nodiscard]] bool _is_network_services_disabled();
  bool _disable_telemetry_services();
  bool _restore_telemetry_services();
  [[nodiscard]] bool _is_telemetry_services_disabled();
  bool _disable_location_sensors();
  bool _restore_location_sensors();
  [[nodiscard]] bool _is_location_sensors_disabled();
  bool _disable_phone_mobile();
  bool _restore_phone_mobile();
  [[nodiscard]] bool _is_phone_mobile_disabled();
  bool _disable_misc_services();
  bool _restore_misc_services();
  [[nodiscard]] bool _is_misc_services_disabled();

  // Network tweaks.
  bool _disable_nagle();
  bool _restore_nagle();
  [[nodiscard]] bool _is_nagle_disabled();
  bool _optimize_tcp_settings();
  bool _restore_tcp_settings();
  [[nodiscard]] bool _is_tcp_optimized();
  bool _optimize_network_throttling();
  bool _restore_network_throttling();
  [[nodiscard]] bool _is_network_throttling_optimized();
  bool _disable_auto_tuning();
  bool _restore_auto_tuning();
  [[nodiscard]] bool _is_autotuning_disabled();
  bool _optimize_nic_settings();
  bool _restore_nic_settings();
  [[nodiscard]] bool _is_nic_optimized();
  bool _optimize_qos_gaming();
  bool _restore_qos_default();
  [[nodiscard]] bool _is_qos_optimized();
  bool _optimize_tcp_advanced();
  bool _restore_tcp_advanced();
  [[nodiscard]] bool _is_tcp_advanced_optimized();
  bool _disable_lso();
  bool _restore_lso();
  [[nodiscard]] bool _is_lso_disabled();
  bool _disable_llmnr_netbios();
  bool _restore_llmnr_netbios();
  [[nodiscard]] bool _is_llmnr_netbios_disabled();
  bool _optimize_mmcss();
  bool _restore_mmcss();
  [[nodiscard]] bool _is_mmcss_optimized();
  // A hidden run with captured output that keeps the reason when it gives none.
  platform::RunOutcome _run_hidden(const std::vector<std::string>& args,
                                   std::chrono::milliseconds timeout);
  // Runs one netsh line; anything but exit code 0 queues it, whatever the rights.
  bool _set_auto_tuning(std::string_view line);
  // `apply`: the tuned values; otherwise the Windows defaults.
  bool _set_nic_properties(bool apply);
  bool _set_lso(bool apply);
  // Runs the lines; when one is refused and the process lacks the rights, queues them all.
  bool _run_netsh_lines(std::span<const std::string_view> lines);

  // DNS benchmark and gaming DNS.
  static const std::vector<std::pair<std::string_view, std::string_view>> DNS_PROVIDER_LABELS;
  // The label of a provider key; the key itself outside the table.
  [[nodiscard]] static std::string dns_provider_label(std::string_view provider);
  std::vector<DnsBenchmarkEntry> _benchmark_dns();
  bool _set_gaming_dns(const std::string& provider = "cloudflare");
  bool _restore_auto_dns();
  [[nodiscard]] bool _is_gaming_dns_set();
  // Whether the first DNS server is the primary of `provider` (Cloudflare's for an unknown key).
  [[nodiscard]] bool _is_provider_dns_set(const std::string& provider);
  [[nodiscard]] std::optional<std::string> _current_dns_server();
  // The names of the connected adapters; absent, with `error` set, when they cannot be listed.
  [[nodiscard]] std::optional<std::vector<std::string>> _list_connected_adapters(
      std::string& error);

  // Debloat app packages, Xbox and OneDrive.
  [[nodiscard]] bool _is_bloatware_removed();
  bool _remove_bloatware();
  bool _restore_bloatware();
  bool _disable_xbox_services();
  bool _restore_xbox_services();
  [[nodiscard]] bool _is_xbox_disabled();
  [[nodiscard]] bool _check_onedrive_disabled();
  bool _disable_onedrive();
  bool _restore_onedrive();
  // Re-registers from the machine's package store, else installs from the Store.
  bool _restore_store_app(std::string_view app_name, std::string_view store_id);
  // winget is an app execution alias in the user's WindowsApps folder, never looked up on PATH.
  [[nodiscard]] std::optional<std::string> _winget_path();
  platform::RunOutcome _run_winget(const std::vector<std::string>& args,
                                   std::chrono::milliseconds timeout);
  [[nodiscard]] std::vector<std::string> _onedrive_locations();
  [[nodiscard]] std::vector<std::string> _onedrive_setup_programs();
  void _remove_onedrive_block();

  // Copilot and Recall policies.
  [[nodiscard]] bool _is_copilot_disabled();
  bool _disable_copilot();
  bool _restore_copilot();
  [[nodiscard]] bool _is_recall_disabled();
  bool _disable_recall();
  bool _restore_recall();
  // The Copilot button and availability values; their failures only warn.
  void _set_copilot_cosmetics(std::uint32_t data, const char* button_warning);

  // Maintenance operations and repair tools.
  MaintenanceResult clean_temp_files();
  MaintenanceResult clean_update_cache();
  // The shader caches emptied, with the entries that stayed (in use or refused).
  FolderCleanReport clear_shader_cache();
  // False when entries stayed and none could be deleted.
  bool _clear_shader_cache();
  bool _clear_game_launchers_cache();
  bool _reset_network();
  MaintenanceResult run_sfc_scan(const RepairProgressCallback& progress_callback = {});
  MaintenanceResult run_dism_repair(const RepairProgressCallback& progress_callback = {});
  MaintenanceResult run_dism_cleanup(const RepairProgressCallback& progress_callback = {});
  bool _clean_temp_files();
  bool _clean_disk();
  bool _free_memory();
  // The timer fix keys, through the engine's timer tool.
  bool _install_timer_persistence();
  bool _apply_timer_resolution();
  // Sets kGlobalTimerValue to 1 unless it is; a refused write waits for the elevated batch.
  bool _enable_global_timer_requests();
  // True, or false with the failure's text.
  std::pair<bool, std::string> _clean_windows_update_cache();
  // The folders each clean-up empties, in its order, as this machine names them.
  [[nodiscard]] std::vector<std::string> _temp_file_locations();
  [[nodiscard]] std::vector<std::string> _shader_cache_locations();
  [[nodiscard]] std::vector<std::string> _game_launcher_cache_locations();
  // Empties the folders that exist.
  FolderCleanReport _empty_folders(const std::vector<std::string>& folders);
  MaintenanceResult _run_repair_tool(const RepairTool& tool,
                                     const RepairProgressCallback& progress_callback);
  // Ends a repair tool that ran past its time-out, with everything it started.
  MaintenanceResult _end_hung_repair_tool(const RepairTool& tool, platform::ChildProcess& child);

  // Manual game booster.
  static const std::vector<GameBoosterCategory> GAME_BOOSTER_CATEGORIES;
  // Image name to candidate paths, environment variables unexpanded; "*" is a pattern.
  static const std::vector<std::pair<std::string_view, std::vector<std::string_view>>>
      KNOWN_APP_PATHS;
  // Candidates of KNOWN_APP_PATHS that are an updater keeping the program, with the arguments
  // that make it start the program: started bare, such an updater starts nothing.
  static const std::vector<std::pair<std::string_view, std::vector<std::string_view>>>
      UPDATER_LAUNCHES;
  [[nodiscard]] static GameBoosterCategories get_game_booster_categories();
  BoostResult activate_game_booster(const std::optional<BoosterCategoryChoice>& categories = {},
                                    const BoosterProgressCallback& progress_callback = {});
  BoostRestoreResult deactivate_game_booster(const BoosterProgressCallback& progress_callback = {});
  [[nodiscard]] BoostPotentialStats get_potential_boost_stats(
      const std::optional<BoosterCategoryChoice>& categories = {});
  [[nodiscard]] bool _is_process_running(std::string_view process_name);
  [[nodiscard]] double _get_process_memory_mb(std::string_view process_name);
  KillOutcome _kill_process(const std::string& process_name);
  [[nodiscard]] std::optional<std::string> _get_process_path(std::string_view process_name);
  bool _start_process(const std::string& process_path,
                      const std::vector<std::string>& arguments = {});
  // The arguments that relaunch `process_path`: an updater's from UPDATER_LAUNCHES, else none.
  [[nodiscard]] std::vector<std::string> _relaunch_arguments(const std::string& process_path);
  // Whether a process of the name runs that was not among `before`, waiting a little for it.
  [[nodiscard]] bool _relaunch_appeared(std::string_view process_name,
                                        const std::vector<std::uint32_t>& before);
  [[nodiscard]] std::vector<std::uint32_t> _pids_named(std::string_view process_name);
  [[nodiscard]] std::optional<std::string> _known_app_path(std::string_view process_name);
  bool _booster_active = false;
  std::vector<SavedProcess> _booster_saved_processes;  // in closing order
  BoosterStats _booster_stats;

  // Startup-entry manager.
  static const std::vector<std::string_view> STARTUP_SAFE_TO_DISABLE;
  static const std::vector<std::string_view> STARTUP_KEEP_ENABLED;
  [[nodiscard]] std::vector<StartupApp> get_startup_apps();
  // The same list, or absent when the Startup folder exists but cannot be listed.
  [[nodiscard]] std::optional<std::vector<StartupApp>> read_startup_apps();
  [[nodiscard]] static std::string _get_startup_recommendation(std::string_view name,
                                                               std::string_view path);
  StartupSwitchResult set_startup_app_enabled(const StartupApp& app_info, bool enabled);
  StartupDisableSummary disable_recommended_startup_apps();
  [[nodiscard]] std::vector<StartupApp> _startup_registry_entries();
  // Absent when the folder exists but cannot be listed; empty when there is none.
  [[nodiscard]] std::optional<std::vector<StartupApp>> _startup_folder_entries();
  StartupSwitchResult _switch_startup_file(const StartupApp& app_info, bool enabled);
  StartupSwitchResult _switch_startup_value(const StartupApp& app_info, bool enabled);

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
  // The DWORD, or `absent` when the value is missing or unreadable; nothing when it is stored
  // as another type, which reads not in force.
  [[nodiscard]] std::optional<std::uint32_t> _read_dword_or_absent(Hive hive, std::string_view path,
                                                                   std::string_view name,
                                                                   std::uint32_t absent);
  // The value as text, a DWORD in decimal digits.
  [[nodiscard]] std::string _read_text(Hive hive, std::string_view path, std::string_view name,
                                       std::string fallback);

  // True on the thread of the action run that holds the engine lock: only that run may use the
  // run fields; the scan-driven run, which takes no lock, leaves them alone.
  [[nodiscard]] bool in_action_run() const noexcept;

  utils::WindowsVersion& version_;
  TimerResolver* _timer_resolver;
  std::mutex _lock;  // held for the whole of an action run, flush included
  std::atomic<std::thread::id> _run_thread{};  // the thread holding _lock in an action run

 private:
  SwitchStates probe_page(SwitchPage page);
  // `restores`: also restore the Windows default of what is in force and not wanted.
  OptimizationResult run_page(SwitchPage page, const OptionsRecord& options,
                              const ProgressCallback& progress_callback, bool restores = true);
  std::vector<LabelledAction> plan_actions(SwitchPage page, const OptionsRecord& options,
                                           const SwitchStates& states, bool restores);
};

}  // namespace optimizers
