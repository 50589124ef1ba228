/*
 * Holds the fixed list of text keys and decides which language is expected to carry which key.
 * Both answers come from constant tables and from prefixes and suffixes of the key itself; the
 * text files are not read here. A query takes a language code to its tier, checks that the key is
 * in the list, and then applies the omission rules of that tier and of the milder tiers after it.
 * Key lookups go through a hash index built once on first use from the same list.
 */
#include "translations/text_keys.h"

#include <algorithm>
#include <iterator>
#include <unordered_map>

namespace translations {
namespace {

// The position of a key here is the number text_key_index() answers, so inserting, removing or
// moving a key shifts the numbers of the keys after it. Each key must stand here once: the index
// keeps the first position of a repeated key, and the later one would no longer match its own
// entry. The views point at string literals, which last as long as the process, so the span and
// the index can refer to them without copying.
constexpr std::string_view kTextKeys[] = {
    // Menu
    "menu_scan", "menu_quick", "menu_full", "menu_debloat", "menu_game_booster", "menu_maintenance",
    "menu_timer_resolution", "menu_header", "scan_subtitle", "quick_optimize_subtitle",
    "full_optimize_subtitle", "debloat_subtitle", "game_booster_subtitle", "maintenance_subtitle",
    "timer_resolution_subtitle", "shadow_profile_desc",
    // Shared words and window header
    "close", "apply", "cancel", "done", "error", "success", "gpu_not_available",
    // Settings, language, terms and privacy
    "settings", "settings_title", "language_label", "more_languages_soon", "language_set_to",
    "restart_needed", "view_terms_button", "terms_title", "view_privacy_button", "privacy_title",
    // First-run disclaimer
    "disclaimer_title", "disclaimer_warning_icon", "disclaimer_line1", "disclaimer_line2",
    "disclaimer_point1", "disclaimer_point2", "disclaimer_point3", "disclaimer_liability_title",
    "disclaimer_liability_text", "disclaimer_liability_point1", "disclaimer_liability_point2",
    "disclaimer_liability_point3", "disclaimer_liability_point4", "disclaimer_question",
    "disclaimer_accept_button", "disclaimer_decline_button",
    // Update banner
    "update_available", "update_download", "update_dismiss",
    // Confirmations and restore point
    "confirm_apply_title", "confirm_quick_message", "confirm_full_message",
    "confirm_debloat_message", "confirm_proceed", "confirm_cancel", "creating_restore_point",
    "restore_point_warning", "restore_point_no_admin",
    // Scan screen
    "scan_title", "scan_button", "scan_running", "scan_complete", "scan_ready_status",
    "scan_analyzing", "scan_initializing", "scan_finished", "scan_score_label", "scan_issues_found",
    "scan_failed", "scan_results", "gaming_score", "optimize_now", "rescan", "selected",
    "please_wait", "benchmark_running", "benchmark_testing", "benchmark_complete",
    "analyzing_complete",
    // Results, issues and optimise-selected
    "no_scan_results", "no_issues_found", "x_optimizations_available", "max_performance_title",
    "max_performance_subtitle", "debloat_invite_title", "debloat_invite_desc", "debloat_invite_btn",
    "gaming_score_label", "high_impact", "preparing_optimization", "all_optimized",
    "activating_game_booster", "game_booster_no_action", "restart_dialog_title",
    "restart_dialog_subtitle", "restart_dialog_step1", "restart_dialog_step2",
    "restart_dialog_step3", "restart_now", "restart_later", "issue_high_performance_power",
    "issue_desc_high_performance_power", "issue_windows_game_mode", "issue_desc_windows_game_mode",
    "issue_fullscreen_optimizations", "issue_desc_fullscreen_optimizations",
    "issue_gaming_cpu_priority", "issue_desc_gaming_cpu_priority", "issue_game_bar_dvr",
    "issue_desc_game_bar_dvr", "issue_background_apps", "issue_desc_background_apps",
    "issue_transparency_effects", "issue_desc_transparency_effects", "issue_visual_effects",
    "issue_desc_visual_effects", "issue_window_animations", "issue_desc_window_animations",
    "issue_hardware_acceleration", "issue_desc_hardware_acceleration", "issue_nagle_algorithm",
    "issue_desc_nagle_algorithm", "issue_tcp_optimization", "issue_desc_tcp_optimization",
    "issue_network_throttling", "issue_desc_network_throttling", "issue_prefetch_settings",
    "issue_desc_prefetch_settings", "issue_advertising_id", "issue_desc_advertising_id",
    "issue_feedback_diagnostics", "issue_desc_feedback_diagnostics",
    "issue_notification_suggestions", "issue_desc_notification_suggestions", "issue_advanced_power",
    "issue_desc_advanced_power", "issue_usb_power", "issue_desc_usb_power",
    "issue_memory_compression", "issue_desc_memory_compression", "issue_network_autotuning",
    "issue_desc_network_autotuning", "issue_sysmain_service", "issue_desc_sysmain_service",
    "issue_ssd_optimization", "issue_desc_ssd_optimization", "issue_hibernation",
    "issue_desc_hibernation", "issue_cortana", "issue_desc_cortana", "issue_large_temp_files",
    "issue_desc_large_temp_files",
    // Switch pages, shared
    "category_network", "category_system", "category_gaming", "category_power", "category_visual",
    "category_privacy", "category_memory", "category_power_advanced", "category_services",
    "category_disk", "apply_changes", "optimize_all", "restore_all", "optimizing", "starting",
    "analyzing_system", "system_already_matches", "more_info",
    // Quick Optimize
    "quick_optimize", "quick_optimize_info", "system_wide_options_hidden", "quick_power",
    "quick_power_desc", "quick_power_info_title", "quick_power_info_content", "quick_cpu_priority",
    "quick_cpu_priority_desc", "quick_cpu_priority_info_title", "quick_cpu_priority_info_content",
    "quick_nagle", "quick_nagle_desc", "quick_nagle_info_title", "quick_nagle_info_content",
    "quick_tcp", "quick_tcp_desc", "quick_tcp_info_title", "quick_tcp_info_content",
    "quick_network_throttling", "quick_network_throttling_desc",
    "quick_network_throttling_info_title", "quick_network_throttling_info_content",
    "quick_prefetch", "quick_prefetch_desc", "quick_prefetch_info_title",
    "quick_prefetch_info_content", "quick_transparency", "quick_transparency_desc",
    "quick_transparency_info_title", "quick_transparency_info_content", "quick_visual",
    "quick_visual_desc", "quick_visual_info_title", "quick_visual_info_content", "quick_animations",
    "quick_animations_desc", "quick_animations_info_title", "quick_animations_info_content",
    "quick_hwaccel", "quick_hwaccel_desc", "quick_hwaccel_info_title", "quick_hwaccel_info_content",
    "quick_gamemode", "quick_gamemode_desc", "quick_gamemode_info_title",
    "quick_gamemode_info_content", "quick_fullscreen", "quick_fullscreen_desc",
    "quick_fullscreen_info_title", "quick_fullscreen_info_content", "quick_gamebar",
    "quick_gamebar_desc", "quick_gamebar_info_title", "quick_gamebar_info_content",
    "quick_background_apps", "quick_background_apps_desc", "quick_background_apps_info_title",
    "quick_background_apps_info_content", "quick_advertising", "quick_advertising_desc",
    "quick_advertising_info_title", "quick_advertising_info_content", "quick_feedback",
    "quick_feedback_desc", "quick_feedback_info_title", "quick_feedback_info_content",
    "quick_notifications", "quick_notifications_desc", "quick_notifications_info_title",
    "quick_notifications_info_content", "privacy_cortana", "privacy_cortana_desc",
    "privacy_cortana_info_title", "privacy_cortana_info_content",
    // Full Optimize
    "full_optimize", "full_optimize_info", "select_dns_provider", "win10_bcd_blocked",
    "win10_priority_low_ram", "win10_ntfs_adapted", "win10_memory_caution", "not_available_shadow",
    "shadow_profile_message", "what_you_can_do", "shadow_suggestion_quick",
    "shadow_suggestion_booster", "shadow_suggestion_switch", "power_advanced",
    "power_advanced_desc", "power_advanced_info_title", "power_advanced_info_content", "power_usb",
    "power_usb_desc", "power_usb_info_title", "power_usb_info_content", "system_priority_boost",
    "system_priority_boost_desc", "system_priority_boost_info_title",
    "system_priority_boost_info_content", "system_shutdown_speed", "system_shutdown_speed_desc",
    "system_shutdown_speed_info_title", "system_shutdown_speed_info_content", "system_bcd_tweaks",
    "system_bcd_tweaks_desc", "system_bcd_tweaks_info_title", "system_bcd_tweaks_info_content",
    "system_scheduled_tasks", "system_scheduled_tasks_desc", "system_scheduled_tasks_info_title",
    "system_scheduled_tasks_info_content", "system_autologgers", "system_autologgers_desc",
    "system_autologgers_info_title", "system_autologgers_info_content", "system_mmcss",
    "system_mmcss_desc", "system_mmcss_info_title", "system_mmcss_info_content",
    "services_diagnostic", "services_diagnostic_desc", "services_diagnostic_info_title",
    "services_diagnostic_info_content", "services_search_indexing", "services_search_indexing_desc",
    "services_search_indexing_info_title", "services_search_indexing_info_content",
    "services_unnecessary", "services_unnecessary_desc", "services_unnecessary_info_title",
    "services_unnecessary_info_content", "services_telemetry", "services_telemetry_desc",
    "services_telemetry_info_title", "services_telemetry_info_content", "services_location_sensors",
    "services_location_sensors_desc", "services_location_sensors_info_title",
    "services_location_sensors_info_content", "services_phone_mobile", "services_phone_mobile_desc",
    "services_phone_mobile_info_title", "services_phone_mobile_info_content", "services_misc",
    "services_misc_desc", "services_misc_info_title", "services_misc_info_content",
    "memory_compression", "memory_compression_desc", "memory_compression_info_title",
    "memory_compression_info_content", "memory_svchost_split", "memory_svchost_split_desc",
    "memory_svchost_split_info_title", "memory_svchost_split_info_content",
    "gaming_presence_writer", "gaming_presence_writer_desc", "gaming_presence_writer_info_title",
    "gaming_presence_writer_info_content", "gaming_focus_assist", "gaming_focus_assist_desc",
    "gaming_focus_assist_info_title", "gaming_focus_assist_info_content", "disk_ssd",
    "disk_ssd_desc", "disk_ssd_info_title", "disk_ssd_info_content", "disk_hibernation",
    "disk_hibernation_desc", "disk_hibernation_info_title", "disk_hibernation_info_content",
    "disk_ntfs_advanced", "disk_ntfs_advanced_desc", "disk_ntfs_advanced_info_title",
    "disk_ntfs_advanced_info_content", "privacy_content_delivery", "privacy_content_delivery_desc",
    "privacy_content_delivery_info_title", "privacy_content_delivery_info_content", "gpu_tdr",
    "gpu_tdr_desc", "gpu_tdr_info_title", "gpu_tdr_info_content", "network_autotuning",
    "network_autotuning_desc", "network_autotuning_info_title", "network_autotuning_info_content",
    "network_nic_optimize", "network_nic_optimize_desc", "network_nic_optimize_info_title",
    "network_nic_optimize_info_content", "network_qos_gaming", "network_qos_gaming_desc",
    "network_qos_gaming_info_title", "network_qos_gaming_info_content", "network_tcp_advanced",
    "network_tcp_advanced_desc", "network_tcp_advanced_info_title",
    "network_tcp_advanced_info_content", "network_lso", "network_lso_desc",
    "network_lso_info_title", "network_lso_info_content", "network_llmnr_netbios",
    "network_llmnr_netbios_desc", "network_llmnr_netbios_info_title",
    "network_llmnr_netbios_info_content",
    // Debloat
    "debloat_full_subtitle", "debloat_info", "debloat_system_wide_header",
    "debloat_system_wide_note", "debloat_ai_removal_header", "debloat_ai_removal_note",
    "debloat_shadow_profile_info", "debloat_apply_changes", "debloat_optimize_all",
    "debloat_restore_all", "debloat_more_info_tooltip", "debloat_remove_bloatware",
    "debloat_remove_bloatware_desc", "debloat_disable_xbox", "debloat_disable_xbox_desc",
    "debloat_disable_onedrive", "debloat_disable_onedrive_desc", "debloat_disable_search",
    "debloat_disable_search_desc", "debloat_disable_remote", "debloat_disable_remote_desc",
    "debloat_disable_copilot", "debloat_disable_copilot_desc", "debloat_disable_recall",
    "debloat_disable_recall_desc", "debloat_network_services", "debloat_network_services_desc",
    "debloat_network_services_info_title", "debloat_network_services_info_content",
    "services_print_spooler", "services_print_spooler_desc", "services_print_spooler_info_title",
    "services_print_spooler_info_content", "debloat_bloatware_info_title",
    "debloat_bloatware_info_content", "debloat_xbox_info_title", "debloat_xbox_info_content",
    "debloat_onedrive_info_title", "debloat_onedrive_info_content", "debloat_search_info_title",
    "debloat_search_info_content", "debloat_remote_info_title", "debloat_remote_info_content",
    "debloat_copilot_info_title", "debloat_copilot_info_content", "debloat_recall_info_title",
    "debloat_recall_info_content", "debloat_bloatware_restore_title",
    "debloat_bloatware_restore_question", "debloat_bloatware_restore_warning",
    "debloat_bloatware_restore_details", "debloat_bloatware_restore_alternative",
    "debloat_bloatware_restore_confirm", "debloat_bloatware_restore_cancel",
    "debloat_bloatware_restore_yes", "debloat_xbox_confirm_title", "debloat_xbox_confirm_content",
    "debloat_xbox_cancel_button", "debloat_xbox_confirm_button",
    // Maintenance and startup apps
    "maintenance", "maintenance_cleanup", "maintenance_system_repair", "maintenance_status",
    "startup_apps", "startup_apps_desc", "refresh_list", "disable_recommended",
    "maint_disable_recommended_tooltip", "clean_temp", "update_cache", "clear_shaders",
    "game_launchers", "sfc_scan", "dism_repair", "dism_cleanup", "reset_network",
    "tooltip_clean_temp", "tooltip_update_cache", "tooltip_shaders", "tooltip_launchers",
    "tooltip_sfc", "tooltip_dism_repair", "tooltip_dism_cleanup", "tooltip_reset_network",
    "maint_clean_temp_info_title", "maint_clean_temp_info_content", "maint_update_cache_info_title",
    "maint_update_cache_info_content", "maint_clear_shaders_info_title",
    "maint_clear_shaders_info_content", "maint_launchers_info_title",
    "maint_launchers_info_content", "maint_sfc_info_title", "maint_sfc_info_content",
    "maint_dism_repair_info_title", "maint_dism_repair_info_content",
    "maint_dism_cleanup_info_title", "maint_dism_cleanup_info_content",
    "maint_reset_network_info_title", "maint_reset_network_info_content", "confirm_sfc_message",
    "confirm_dism_message", "confirm_dism_cleanup_message", "confirm_network_reset_message",
    "maint_no_startup_apps", "maint_zero_apps", "maint_can_disable", "maint_keep",
    "maint_disabling_apps", "maint_disabled_count", "maint_no_apps_to_disable",
    "maint_loading_apps", "maint_ready", "maint_running_scan", "maint_scan_duration",
    "maint_please_wait", "maint_operation_in_progress", "maint_completed_success",
    "maint_completed_warning", "maint_failed",
    // Game Booster
    "game_booster_full_subtitle", "game_booster_info_title", "game_booster_info_content",
    "ready_to_boost", "activate_boost", "deactivate_boost", "ram_available_to_free",
    "processes_count", "processes_running", "found_processes_to_optimize", "no_matching_processes",
    "restored_processes", "what_to_close", "refresh_stats", "mode_desc_normal",
    "mode_desc_aggressive", "booster_activating", "booster_ram_freed", "booster_active",
    "booster_restoring", "booster_restore_info", "booster_auto_game_booster", "booster_description",
    "booster_status_label", "booster_disabled", "booster_no_game_detected",
    "booster_active_monitoring", "booster_playing", "booster_waiting_launch", "booster_enable_hint",
    "booster_info_title", "booster_info_content", "booster_aggressive_mode",
    "booster_aggressive_info_title", "booster_aggressive_info_content",
    "booster_uses_settings_below", "booster_background_service", "booster_background_service_desc",
    "booster_start_with_windows", "booster_whitelist_label", "booster_whitelist_info",
    "booster_manage", "booster_manage_whitelist", "booster_select_apps", "booster_save_whitelist",
    "booster_no_apps_whitelisted", "booster_custom_input_hint", "booster_no_known_apps_detail",
    "booster_advanced_whitelist", "booster_current_whitelist", "booster_empty_whitelist",
    // Timer resolution
    "timer_resolution", "timer_resolution_info_title", "timer_resolution_info_content",
    "timer_current", "timer_info_desc", "timer_resolution_label", "timer_sleep_label", "timer_tip",
    "timer_status_ready", "timer_apply_label", "timer_apply_desc", "timer_measure_label",
    "timer_measure_desc", "timer_autodetect_label", "timer_autodetect_desc", "timer_persist_label",
    "timer_persist_desc", "timer_btn_apply", "timer_btn_measure", "timer_btn_autodetect",
    "timer_btn_persist", "timer_btn_reset", "timer_tooltip_apply", "timer_tooltip_measure",
    "timer_tooltip_autodetect", "timer_tooltip_persist", "timer_tooltip_reset",
    // Gaming account
    "shadow_profile", "shadow_profile_full_subtitle", "shadow_profile_info_title",
    "shadow_profile_info_content", "dedicated_gaming_account", "create_exclusive_profile",
    "password_label", "confirm_password_label", "press_a_gamepad", "remember_password_warning",
    "password_empty_error", "passwords_not_match_error", "password_min_length_error",
    "password_blank_error", "password_max_length_error", "create_shadow_profile", "shadow_creating",
    "shadow_deleting", "switch_to_shadow", "shadow_profile_ready", "shadow_profile_ready_desc",
    "delete_shadow_profile", "gaming_mode_active", "using_shadow_profile",
    "shadow_benefit_dedicated", "shadow_benefit_no_background", "shadow_benefit_main_untouched",
    "shadow_return_hint", "admin_permissions_required", "shadow_first_login_warning",
    "delete_shadow_title", "delete_shadow_msg", "delete_shadow_folder_msg",
    "delete_shadow_irreversible", "shadow_auto_optimized", "shadow_launchers_created",
    "shadow_temp_cleaned", "shadow_gaming_theme", "shadow_mouse_accel_disabled",
    "shadow_sticky_keys_disabled",
    // Benchmark
    "benchmark_title", "benchmark_score", "benchmark_score_before", "benchmark_score_after",
    "benchmark_before", "benchmark_after", "benchmark_improvement", "benchmark_overall_improvement",
    "benchmark_history", "benchmark_history_empty", "benchmark_history_view",
    "benchmark_history_clear", "benchmark_ram_free", "benchmark_net_bottlenecks",
    "benchmark_timer_res", "benchmark_timer_sleep", "benchmark_processes", "benchmark_services",
    "benchmark_temp_files", "benchmark_shader_cache", "benchmark_startup_apps"};
// The array takes its size from the list, so this number has to change when a key is added or
// removed. It also catches a forgotten comma: the compiler joins two neighbouring literals into
// one, such as "menu_scanmenu_quick", and the count drops to 639. A misspelt key or one swapped
// for another leaves the count at 640 and passes.
static_assert(std::size(kTextKeys) == 640);

// Keys that only the complete languages carry, besides every `booster_` key and every `maint_` key
// that names no info dialog.
constexpr std::string_view kCompleteOnlyKeys[] = {
    // Window, settings and restore point
    "menu_header", "gpu_not_available", "view_terms_button", "terms_title", "view_privacy_button",
    "privacy_title", "restart_needed", "creating_restore_point",
    // Scan and results
    "analyzing_complete", "activating_game_booster", "all_optimized", "game_booster_no_action",
    "gaming_score_label", "high_impact", "preparing_optimization",
    // Switch pages
    "analyzing_system", "more_info", "starting", "system_already_matches", "select_dns_provider",
    "win10_bcd_blocked", "win10_memory_caution", "win10_ntfs_adapted", "win10_priority_low_ram",
    "debloat_more_info_tooltip", "debloat_xbox_cancel_button", "debloat_xbox_confirm_button",
    // Gaming account and Game Booster
    "shadow_creating", "shadow_deleting", "refresh_stats"};

// Switch rows whose info dialog Arabic leaves in English.
constexpr std::string_view kEnglishInfoDialogStems[] = {
    // Quick Optimize
    "privacy_cortana",
    // Full Optimize
    "power_advanced", "power_usb", "system_mmcss", "memory_compression", "gaming_presence_writer",
    "gaming_focus_assist", "services_search_indexing", "services_unnecessary", "services_telemetry",
    "services_location_sensors", "services_phone_mobile", "services_misc", "disk_ssd",
    "disk_hibernation", "network_autotuning", "network_tcp_advanced", "network_qos_gaming",
    "network_lso", "network_nic_optimize", "network_llmnr_netbios",
    // Debloat
    "services_print_spooler"};

// What a language leaves out; each tier also leaves out what the tiers above it leave out.
enum class Tier { kComplete, kCore, kNoDisclaimer, kNoInfoDialogs };

// Pairs a code with the one tier that decides its omissions; the code is compared as it stands, so
// case and spelling have to match what callers pass.
struct LanguageTier {
  std::string_view code;
  Tier tier;
};

// tier_of() searches by code, so the order of the rows has no effect. A language without a row is
// unknown to language_holds_key(), which then answers false for every key, so a code added to
// kLanguageCodes needs a row here too. Moving a language to another tier changes what it is
// expected to carry: with Tier::kCore instead of Tier::kNoDisclaimer, "pl" would also have to hold
// the disclaimer keys.
constexpr LanguageTier kLanguageTiers[] = {
    {"en", Tier::kComplete},     {"es", Tier::kComplete},     {"de", Tier::kCore},
    {"fr", Tier::kCore},         {"pt", Tier::kCore},         {"it", Tier::kCore},
    {"ru", Tier::kNoDisclaimer}, {"zh", Tier::kNoDisclaimer}, {"ja", Tier::kNoDisclaimer},
    {"ko", Tier::kNoDisclaimer}, {"sv", Tier::kNoDisclaimer}, {"pl", Tier::kNoDisclaimer},
    {"tr", Tier::kNoDisclaimer}, {"nl", Tier::kNoDisclaimer}, {"ar", Tier::kNoInfoDialogs},
};

// Taking the array by reference lets the compiler deduce N, so the lists can grow without a
// separate count. Whole strings are compared: "terms_title" is found in kCompleteOnlyKeys, "terms"
// is not.
template <std::size_t N>
bool contains(const std::string_view (&list)[N], std::string_view key) {
  return std::find(std::begin(list), std::end(list), key) != std::end(list);
}

// Goes by the ending alone and does not check that the key is in the list. "maint_sfc_info_title"
// qualifies, while "debloat_info" and "debloat_more_info_tooltip" do not, since neither has one of
// the two full suffixes. is_complete_only() uses it to exempt maintenance dialogs from the
// "maint_" rule.
bool is_info_dialog_key(std::string_view key) {
  return key.ends_with("_info_title") || key.ends_with("_info_content");
}

bool is_complete_only(std::string_view key) {
  // The prefix has to stand at the very start: "booster_active" matches, but
  // "game_booster_info_title" and "menu_game_booster" do not, and "game_booster_no_action" needs
  // its own entry in the list. This test also comes before any look at the suffix, so
  // "booster_info_title" is complete-only although it names a dialog.
  if (key.starts_with("booster_")) return true;
  // An info dialog key fails this test and goes on to the list: "maint_sfc_info_title" is not
  // there, so the answer is false and the core languages are expected to carry it, while
  // "maint_ready" ends here with true. The underscore matters, because "maintenance_status" begins
  // with "maint" but not with "maint_".
  if (key.starts_with("maint_") && !is_info_dialog_key(key)) return true;
  return contains(kCompleteOnlyKeys, key);
}

// Cuts a dialog suffix off the key and looks the rest up among the stems, so one stem covers both
// the title and the content of a dialog and the 22 stems stand for 44 keys. For
// "power_usb_info_title" the 11 characters of "_info_title" come off the 20 of the key, which
// leaves "power_usb", a listed stem. "quick_power_info_title" leaves "quick_power", which is not
// listed, so the result is false and Arabic is expected to carry that dialog.
bool is_english_info_dialog(std::string_view key) {
  for (std::string_view suffix :
       {std::string_view("_info_title"), std::string_view("_info_content")}) {
    // The suffix test has to come first: it guarantees that the key is at least as long as the
    // suffix, so the unsigned subtraction cannot wrap round.
    if (key.ends_with(suffix) &&
        contains(kEnglishInfoDialogStems, key.substr(0, key.size() - suffix.size()))) {
      return true;
    }
  }
  return false;
}

// Matches the code exactly, so "EN" or "en-US" finds no row. An empty optional keeps an unknown
// language apart from every real tier; falling back to Tier::kComplete instead would make
// language_holds_key() claim all listed keys for it.
std::optional<Tier> tier_of(std::string_view language) {
  for (const auto& entry : kLanguageTiers) {
    if (entry.code == language) return entry.tier;
  }
  return std::nullopt;
}

}  // namespace

// The span covers the constant array itself, so it stays valid for the whole run and nothing is
// copied. Element i is the key for which text_key_index() answers i, which lets a caller keep
// per-key data in a plain array of the same length.
std::span<const std::string_view> text_keys() noexcept { return kTextKeys; }

// Position 0 is a real answer, given for "menu_scan", so callers have to test whether the optional
// holds a value and not whether the number is nonzero. The last key, "benchmark_startup_apps",
// gives 639. Matching is exact, with no trimming or change of case.
std::optional<std::size_t> text_key_index(std::string_view key) noexcept {
  // Built by the first call and then kept until the process ends; the language makes concurrent
  // first calls wait until the one initialisation is finished. Afterwards the map is const and
  // find() does not change it, so threads can look keys up without a lock. The map stores views,
  // not strings, which works because they point at the literals behind kTextKeys.
  static const std::unordered_map<std::string_view, std::size_t> index = [] {
    std::unordered_map<std::string_view, std::size_t> map;
    for (std::size_t i = 0; i < std::size(kTextKeys); ++i) map.emplace(kTextKeys[i], i);
    return map;
  }();
  const auto it = index.find(key);
  if (it == index.end()) return std::nullopt;
  return it->second;
}

// Answers by rule what a language is expected to carry and does not look into its texts, so the
// rules here and the text files have to be changed together. "de" with "menu_header" enters at
// Tier::kCore, where the key is complete-only, and gives false; "es" with the same key goes
// straight to true. "ja" with "power_usb_info_title" enters at Tier::kNoDisclaimer, below the
// Arabic rule, passes the remaining checks and gives true, while "ar" gives false.
bool language_holds_key(std::string_view language, std::string_view key) noexcept {
  const auto tier = tier_of(language);
  // Without the key test the complete tier would answer true for any string, since its case checks
  // nothing more. An unknown language ends the condition before the key is looked up, and the
  // dereference of tier below depends on this exit.
  if (!tier || !text_key_index(key)) return false;
  // The cases run from the tier that leaves out the most to the one that leaves out nothing, and
  // each falls into the next, which is how a tier inherits the omissions of the milder ones. Their
  // order is therefore part of the logic: with Tier::kCore moved to the top, German would fall
  // through the Arabic and disclaimer rules and lose keys it carries. A new tier needs its case at
  // the matching place in this chain.
  switch (*tier) {
    case Tier::kNoInfoDialogs:
      // Reached by "ar" alone. The tier does not drop all dialogs: those whose stem is not listed,
      // such as "quick_tcp_info_content", go on to the next checks and end in true.
      if (is_english_info_dialog(key)) return false;
      [[fallthrough]];
    case Tier::kNoDisclaimer:
      // Drops the whole first-run group by prefix, so a new "disclaimer_" key is left out for
      // these languages without any list to extend. "ar" gets here too, by falling through:
      // "disclaimer_title" passes the stem check above and gives false at this line.
      if (key.starts_with("disclaimer_")) return false;
      [[fallthrough]];
    case Tier::kCore:
      // Applies to 13 of the 15 languages, so a key added to kCompleteOnlyKeys is at once no
      // longer expected from any of them.
      if (is_complete_only(key)) return false;
      [[fallthrough]];
    case Tier::kComplete:
      return true;
  }
  // Each case above ends in a return, so this line serves a Tier value outside the four
  // enumerators and keeps the function from running off its end without a result. A new tier
  // without its own case would also end up here and hold no key.
  return false;
}

}  // namespace translations
