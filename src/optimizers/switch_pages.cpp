#include <array>
#include <future>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "optimizers/optimizer.h"
#include "utils/logging.h"

namespace optimizers {
namespace {

template <auto Method>
bool call(Torvane& engine) {
  return (engine.*Method)();
}

// Expands to a row whose probe, applier and restorer are engine methods without arguments.
#define TRV_ROW(key, probe, apply_label, applier, restore_label, restorer)             \
  SwitchRow {                                                                          \
    key, &call<&Torvane::probe>, apply_label, &call<&Torvane::applier>, restore_label, \
        &call<&Torvane::restorer>                                                      \
  }

constexpr std::string_view kDnsKey = "network_dns_gaming";
constexpr std::string_view kDnsApplyLabel = "Setting Gaming DNS ({provider_name})...";

// Provider names of the DNS apply label; any other value is named Cloudflare.
constexpr auto kDnsProviderNames = std::to_array<std::pair<std::string_view, std::string_view>>({
    {"best", "Best (Auto)"},
    {"cloudflare", "Cloudflare"},
    {"cloudflare_gaming", "Cloudflare Gaming"},
    {"google", "Google"},
    {"quad9", "Quad9"},
    {"opendns", "OpenDNS"},
});

std::string_view dns_provider_name(std::string_view provider) {
  for (const auto& [key, name] : kDnsProviderNames) {
    if (key == provider) return name;
  }
  return "Cloudflare";
}

const auto kQuickRows = std::to_array<SwitchRow>({
    TRV_ROW("quick_power", _is_high_performance_active, "Setting High Performance power plan...",
            _set_high_performance, "Restoring Balanced power plan...", _restore_balanced_power),
    TRV_ROW("quick_gamemode", _is_game_mode_enabled, "Enabling Game Mode...", _enable_game_mode,
            "Disabling Game Mode...", _disable_game_mode),
    TRV_ROW("quick_transparency", _is_transparency_disabled, "Disabling transparency effects...",
            _disable_transparency, "Restoring transparency effects...", _restore_transparency),
    TRV_ROW("quick_visual", _is_visual_effects_optimized, "Optimizing visual effects...",
            _optimize_visual_effects, "Restoring visual effects...", _restore_visual_effects),
    TRV_ROW("quick_nagle", _is_nagle_disabled, "Disabling Nagle algorithm...", _disable_nagle,
            "Restoring Nagle algorithm...", _restore_nagle),
    TRV_ROW("quick_fullscreen", _is_fullscreen_optimizations_disabled,
            "Disabling fullscreen optimizations...", _disable_fullscreen_optimizations,
            "Restoring fullscreen optimizations...", _restore_fullscreen_optimizations),
    TRV_ROW("quick_cpu_priority", _is_cpu_priority_optimized,
            "Optimizing CPU priority for gaming...", _optimize_cpu_priority,
            "Restoring CPU priority...", _restore_cpu_priority),
    TRV_ROW("quick_gamebar", _is_game_bar_disabled, "Disabling Game Bar...", _disable_game_bar,
            "Restoring Game Bar...", _restore_game_bar),
    TRV_ROW("quick_background_apps", _is_background_apps_disabled, "Disabling background apps...",
            _disable_background_apps, "Restoring background apps...", _restore_background_apps),
    TRV_ROW("quick_animations", _is_animations_disabled, "Disabling animations...",
            _disable_animations, "Restoring animations...", _restore_animations),
    TRV_ROW("quick_hwaccel", _is_hwaccel_enabled, "Enabling hardware acceleration...",
            _enable_hardware_acceleration, "Disabling hardware acceleration...",
            _disable_hardware_acceleration),
    TRV_ROW("quick_tcp", _is_tcp_optimized, "Optimizing TCP settings...", _optimize_tcp_settings,
            "Restoring TCP settings...", _restore_tcp_settings),
    TRV_ROW("quick_network_throttling", _is_network_throttling_optimized,
            "Optimizing network throttling...", _optimize_network_throttling,
            "Restoring network throttling...", _restore_network_throttling),
    TRV_ROW("quick_prefetch", _is_prefetch_optimized, "Optimizing prefetch/superfetch...",
            _optimize_prefetch_superfetch, "Restoring prefetch/superfetch...", _restore_prefetch),
    TRV_ROW("quick_advertising", _is_advertising_disabled, "Disabling advertising ID...",
            _disable_advertising_id, "Restoring advertising ID...", _restore_advertising),
    TRV_ROW("quick_feedback", _is_feedback_disabled, "Disabling feedback...", _disable_feedback,
            "Restoring feedback...", _restore_feedback),
    TRV_ROW("quick_notifications", _is_notifications_disabled, "Disabling notifications...",
            _disable_notifications, "Restoring notifications...", _restore_notifications),
    TRV_ROW("privacy_cortana", _is_cortana_disabled, "Disabling Cortana...", _disable_cortana,
            "Restoring Cortana...", _restore_cortana),
});

const auto kFullRows = std::to_array<SwitchRow>({
    TRV_ROW("power_advanced", _is_advanced_power_optimized, "Optimizing advanced power settings...",
            _optimize_advanced_power_settings, "Restoring advanced power settings...",
            _restore_advanced_power_settings),
    TRV_ROW("power_usb", _is_usb_power_optimized, "Configuring USB power management...",
            _configure_usb_power_management, "Restoring USB power management...",
            _restore_usb_power_management),
    TRV_ROW("memory_compression", _is_memory_compression_disabled,
            "Disabling memory compression...", _disable_memory_compression,
            "Restoring memory compression...", _restore_memory_compression),
    TRV_ROW("network_autotuning", _is_autotuning_disabled, "Disabling network auto-tuning...",
            _disable_auto_tuning, "Restoring network auto-tuning...", _restore_auto_tuning),
    // The Full run takes provider and label from its record; the fix key benchmarks.
    SwitchRow{kDnsKey, &call<&Torvane::_is_gaming_dns_set>, kDnsApplyLabel,
              +[](Torvane& engine) { return engine._set_gaming_dns("best"); },
              "Restoring DNS to DHCP...", &call<&Torvane::_restore_auto_dns>},
    TRV_ROW("network_nic_optimize", _is_nic_optimized, "Optimizing NIC settings...",
            _optimize_nic_settings, "Restoring NIC settings...", _restore_nic_settings),
    TRV_ROW("network_qos_gaming", _is_qos_optimized, "Enabling QoS Gaming Priority...",
            _optimize_qos_gaming, "Restoring QoS defaults...", _restore_qos_default),
    TRV_ROW("network_tcp_advanced", _is_tcp_advanced_optimized,
            "Applying TCP Advanced optimizations...", _optimize_tcp_advanced,
            "Restoring TCP Advanced defaults...", _restore_tcp_advanced),
    TRV_ROW("network_lso", _is_lso_disabled, "Disabling Large Send Offload...", _disable_lso,
            "Restoring Large Send Offload...", _restore_lso),
    TRV_ROW("network_llmnr_netbios", _is_llmnr_netbios_disabled, "Disabling LLMNR/NetBIOS...",
            _disable_llmnr_netbios, "Restoring LLMNR/NetBIOS...", _restore_llmnr_netbios),
    TRV_ROW("system_mmcss", _is_mmcss_optimized, "Optimizing MMCSS for gaming...", _optimize_mmcss,
            "Restoring MMCSS defaults...", _restore_mmcss),
    TRV_ROW("gaming_presence_writer", _is_gamebar_presence_writer_disabled,
            "Disabling GameBar Presence Writer...", _disable_gamebar_presence_writer,
            "Restoring GameBar Presence Writer...", _restore_gamebar_presence_writer),
    TRV_ROW("gaming_focus_assist", _is_focus_assist_gaming_enabled,
            "Enabling Focus Assist Gaming mode...", _enable_focus_assist_gaming,
            "Restoring Focus Assist defaults...", _restore_focus_assist),
    TRV_ROW("services_search_indexing", _is_search_indexing_disabled,
            "Disabling Windows Search Indexing...", _disable_search_indexing,
            "Restoring Windows Search Indexing...", _restore_search_indexing),
    TRV_ROW("services_unnecessary", _is_unnecessary_services_disabled,
            "Disabling unnecessary services...", _disable_unnecessary_services,
            "Restoring unnecessary services...", _restore_unnecessary_services),
    TRV_ROW("services_telemetry", _is_telemetry_services_disabled,
            "Disabling telemetry services...", _disable_telemetry_services,
            "Restoring telemetry services...", _restore_telemetry_services),
    TRV_ROW("services_location_sensors", _is_location_sensors_disabled,
            "Disabling location/sensor services...", _disable_location_sensors,
            "Restoring location/sensor services...", _restore_location_sensors),
    TRV_ROW("services_phone_mobile", _is_phone_mobile_disabled,
            "Disabling phone/mobile services...", _disable_phone_mobile,
            "Restoring phone/mobile services...", _restore_phone_mobile),
    TRV_ROW("services_misc", _is_misc_services_disabled, "Disabling misc services...",
            _disable_misc_services, "Restoring misc services...", _restore_misc_services),
    TRV_ROW("disk_ssd", _is_ssd_optimized, "Optimizing SSD settings...", _optimize_ssd,
            "Restoring SSD settings...", _restore_ssd),
    TRV_ROW("disk_hibernation", _is_hibernation_disabled, "Disabling hibernation...",
            _disable_hibernation, "Restoring hibernation...", _restore_hibernation),
    TRV_ROW("system_priority_boost", _is_priority_boost_optimized,
            "Optimizing system priority boost...", _optimize_priority_boost,
            "Restoring system priority defaults...", _restore_priority_boost),
    TRV_ROW("system_scheduled_tasks", _is_scheduled_tasks_disabled,
            "Disabling telemetry scheduled tasks...", _disable_scheduled_tasks,
            "Restoring scheduled tasks...", _restore_scheduled_tasks),
    TRV_ROW("system_autologgers", _is_autologgers_disabled, "Disabling diagnostic autologgers...",
            _disable_autologgers, "Restoring diagnostic autologgers...", _restore_autologgers),
    TRV_ROW("services_diagnostic", _is_diagnostic_services_disabled,
            "Disabling diagnostic services...", _disable_diagnostic_services,
            "Restoring diagnostic services...", _restore_diagnostic_services),
    TRV_ROW("system_shutdown_speed", _is_shutdown_speed_optimized, "Optimizing shutdown speed...",
            _optimize_shutdown_speed, "Restoring shutdown speed defaults...",
            _restore_shutdown_speed),
    TRV_ROW("disk_ntfs_advanced", _is_ntfs_advanced_optimized,
            "Optimizing NTFS advanced settings...", _optimize_ntfs_advanced,
            "Restoring NTFS defaults...", _restore_ntfs_advanced),
    TRV_ROW("system_bcd_tweaks", _is_bcd_tweaks_optimized, "Optimizing BCD boot settings...",
            _optimize_bcd_tweaks, "Restoring BCD boot defaults...", _restore_bcd_tweaks),
    TRV_ROW("privacy_content_delivery", _is_content_delivery_disabled,
            "Disabling content delivery & ads...", _disable_content_delivery,
            "Restoring content delivery...", _restore_content_delivery),
    TRV_ROW("gpu_tdr", _is_gpu_tdr_optimized, "Extending GPU TDR timeouts...", _optimize_gpu_tdr,
            "Restoring GPU TDR defaults...", _restore_gpu_tdr),
    TRV_ROW("memory_svchost_split", _is_svchost_split_optimized,
            "Optimizing SvcHost memory grouping...", _optimize_svchost_split,
            "Restoring SvcHost defaults...", _restore_svchost_split),
});

const auto kDebloatRows = std::to_array<SwitchRow>({
    TRV_ROW("remove_bloatware", _is_bloatware_removed, "Removing bloatware apps...",
            _remove_bloatware, "Restoring bloatware apps...", _restore_bloatware),
    TRV_ROW("disable_xbox", _is_xbox_disabled, "Disabling Xbox services...", _disable_xbox_services,
            "Restoring Xbox services...", _restore_xbox_services),
    TRV_ROW("disable_onedrive", _check_onedrive_disabled, "Disabling OneDrive...",
            _disable_onedrive, "Restoring OneDrive...", _restore_onedrive),
    TRV_ROW("disable_search", _is_search_disabled, "Disabling Windows Search indexing...",
            _disable_windows_search, "Restoring Windows Search...", _restore_windows_search),
    TRV_ROW("disable_remote_services", _check_remote_disabled, "Disabling Remote services...",
            _disable_remote_services, "Restoring Remote services...", _restore_remote_services),
    TRV_ROW("disable_network_services", _is_network_services_disabled,
            "Disabling network services...", _disable_network_services,
            "Restoring network services...", _restore_network_services),
    TRV_ROW("disable_copilot", _is_copilot_disabled, "Disabling Windows Copilot...",
            _disable_copilot, "Restoring Windows Copilot...", _restore_copilot),
    TRV_ROW("disable_recall", _is_recall_disabled, "Disabling Windows Recall...", _disable_recall,
            "Restoring Windows Recall...", _restore_recall),
    TRV_ROW("services_print_spooler", _is_print_spooler_disabled, "Disabling Print Spooler...",
            _disable_print_spooler, "Restoring Print Spooler...", _restore_print_spooler),
});

#undef TRV_ROW

// Fix keys of the scanner's own checks, which are no switch.
const auto kScanFixes = std::to_array<std::pair<std::string_view, FixOperation>>({
    {"free_memory", &call<&Torvane::_free_memory>},
    {"clean_disk", &call<&Torvane::_clean_disk>},
    {"clean_temp", &call<&Torvane::_clean_temp_files>},
    {"install_timer_persistence", &call<&Torvane::_install_timer_persistence>},
    {"apply_timer_resolution", &call<&Torvane::_apply_timer_resolution>},
});

// Debloat rows offered only on Windows 11.
constexpr std::array<std::string_view, 2> kWin11OnlyKeys = {"disable_copilot", "disable_recall"};

std::string states_text(const SwitchStates& states) {
  std::vector<std::string> parts;
  for (const auto& [key, on] : states)
    parts.push_back(fmt::format("'{}': {}", key, on ? "True" : "False"));
  return "{" + fmt::format("{}", fmt::join(parts, ", ")) + "}";
}

// The Full page's DNS row. With a concrete provider the DNS counts as set only when that
// provider's server is in use, so switching providers takes effect; "best" benchmarks and sets
// the DNS again at every run in which it is wanted.
void plan_gaming_dns(Torvane& engine, const OptionsRecord& options, bool in_force,
                     std::vector<LabelledAction>& actions) {
  const std::string provider = options.network_dns_provider.value_or("cloudflare");
  if (options.wanted(kDnsKey)) {
    if (provider != "best" && in_force && engine._is_provider_dns_set(provider)) return;
    actions.push_back({fmt::format("Setting Gaming DNS ({})...", dns_provider_name(provider)),
                       [&engine, provider] { return engine._set_gaming_dns(provider); }});
  } else if (in_force) {
    actions.push_back(
        {"Restoring DNS to DHCP...", [&engine] { return engine._restore_auto_dns(); }});
  }
}

}  // namespace

std::span<const SwitchRow> page_table(SwitchPage page) {
  switch (page) {
    case SwitchPage::quick:
      return kQuickRows;
    case SwitchPage::full:
      return kFullRows;
    case SwitchPage::debloat:
      break;
  }
  return kDebloatRows;
}

FixOperation find_fix(std::string_view fix_action) {
  for (const SwitchPage page : {SwitchPage::quick, SwitchPage::full, SwitchPage::debloat}) {
    for (const SwitchRow& row : page_table(page)) {
      if (row.key == fix_action) return row.applier;
    }
  }
  for (const auto& [key, fix] : kScanFixes) {
    if (key == fix_action) return fix;
  }
  return nullptr;
}

std::vector<const SwitchRow*> Torvane::switch_rows(SwitchPage page) {
  std::vector<const SwitchRow*> rows;
  const bool win11 = version_.is_win11();
  for (const SwitchRow& row : page_table(page)) {
    const bool win11_only =
        std::find(kWin11OnlyKeys.begin(), kWin11OnlyKeys.end(), row.key) != kWin11OnlyKeys.end();
    if (win11 || !win11_only) rows.push_back(&row);
  }
  return rows;
}

SwitchStates Torvane::probe_page(SwitchPage page) {
  // Markers held for a batch that outlived its wait land once it has ended.
  _settle_outlived_batches();
  const auto rows = switch_rows(page);
  // One worker per probe, so the page takes about as long as its slowest probe.
  std::vector<std::future<bool>> answers;
  answers.reserve(rows.size());
  for (const SwitchRow* row : rows) {
    answers.push_back(std::async(std::launch::async, [this, row] { return row->probe(*this); }));
  }
  SwitchStates states;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string key(rows[i]->key);
    try {
      states[key] = answers[i].get();
    } catch (const std::exception& e) {
      logger()->warn("Check {} failed: {}", key, e.what());
      states[key] = false;
    }
  }
  return states;
}

SwitchStates Torvane::get_quick_optimize_states() {
  logger()->info("Getting quick optimize states...");
  auto states = probe_page(SwitchPage::quick);
  logger()->info("Quick optimize states: {}", states_text(states));
  return states;
}

SwitchStates Torvane::get_full_optimize_states() {
  logger()->info("Getting full optimize states...");
  auto states = probe_page(SwitchPage::full);
  logger()->info("Full optimize states: {}", states_text(states));
  return states;
}

SwitchStates Torvane::get_nuclear_service_states() {
  logger()->info("Getting nuclear service states...");
  auto states = probe_page(SwitchPage::debloat);
  logger()->info("Nuclear service states retrieved: {}", states_text(states));
  return states;
}

std::vector<LabelledAction> Torvane::plan_actions(SwitchPage page, const OptionsRecord& options,
                                                  const SwitchStates& states, bool restores) {
  std::vector<LabelledAction> actions;
  for (const SwitchRow* row : switch_rows(page)) {
    const bool wanted = options.wanted(row->key);
    const auto probed = states.find(row->key);
    const bool in_force = probed != states.end() && probed->second;
    if (row->key == kDnsKey) {
      plan_gaming_dns(*this, options, in_force, actions);
    } else if (wanted && !in_force && row->key == "system_bcd_tweaks" && version_.is_win10()) {
      logger()->warn("BCD tweaks skipped in apply phase (Win10)");
    } else if (wanted && !in_force) {
      actions.push_back(
          {std::string(row->apply_label), [this, row] { return row->applier(*this); }});
    } else if (!wanted && in_force && restores) {
      actions.push_back(
          {std::string(row->restore_label), [this, row] { return row->restorer(*this); }});
    }
  }
  return actions;
}

OptimizationResult Torvane::run_page(SwitchPage page, const OptionsRecord& options,
                                     const ProgressCallback& progress_callback, bool restores) {
  const SwitchStates states = page == SwitchPage::quick  ? get_quick_optimize_states()
                              : page == SwitchPage::full ? get_full_optimize_states()
                                                         : get_nuclear_service_states();
  logger()->info("Current states: {}", states_text(states));
  auto actions = plan_actions(page, options, states, restores);
  if (actions.empty()) {
    logger()->info("No actions needed - no state changes detected");
    OptimizationResult result;
    result.message = "No changes needed";
    return result;
  }
  std::vector<std::string> labels;
  for (const auto& action : actions) labels.push_back(action.label);
  logger()->info("Actions to execute: [{}]", fmt::join(labels, ", "));
  return _execute_actions(actions, progress_callback);
}

OptimizationResult Torvane::quick_optimize_bidirectional(
    const OptionsRecord& options, const ProgressCallback& progress_callback) {
  logger()->info("Quick optimize bidirectional with options: {}", states_text(options.values));
  return run_page(SwitchPage::quick, options, progress_callback);
}

OptimizationResult Torvane::quick_optimize_apply_only(const OptionsRecord& options,
                                                      const ProgressCallback& progress_callback) {
  logger()->info("Quick optimize (apply only) with options: {}", states_text(options.values));
  return run_page(SwitchPage::quick, options, progress_callback, false);
}

OptimizationResult Torvane::full_optimize_bidirectional(const OptionsRecord& options,
                                                        const ProgressCallback& progress_callback) {
  logger()->info("Full optimize bidirectional with options: {}", states_text(options.values));
  return run_page(SwitchPage::full, options, progress_callback);
}

OptimizationResult Torvane::nuclear_optimize(const OptionsRecord& options,
                                             const ProgressCallback& progress_callback) {
  logger()->info("Nuclear optimize with options: {}", states_text(options.values));
  return run_page(SwitchPage::debloat, options, progress_callback);
}

}  // namespace optimizers
