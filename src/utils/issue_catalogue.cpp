#include "utils/issue_catalogue.h"

#include <fmt/format.h>

#include "utils/json_io.h"
#include "utils/numbers.h"

namespace utils {
namespace {

constexpr double kMebibyte = 1048576.0;
constexpr double kGibibyte = 1073741824.0;

Issue system_issue(std::string title, std::string description, std::string_view severity,
                   std::string_view fix_action) {
  return {std::move(title),       std::move(description), std::string(severity), "system", true,
          std::string(fix_action)};
}

}  // namespace

const std::array<IssueRow, 18> QUICK_OPTIONS = {{
    {"quick_power", "High Performance Power",
     "Power plan is not set to High Performance. This limits CPU speed.", "high"},
    {"quick_gamemode", "Windows Game Mode",
     "Game Mode is disabled. Enable it for better gaming performance.", "medium"},
    {"quick_fullscreen", "Fullscreen Optimizations",
     "Fullscreen optimizations can cause FPS drops in some games.", "medium"},
    {"quick_cpu_priority", "Gaming CPU Priority",
     "CPU priority not optimized for gaming applications.", "medium"},
    {"quick_gamebar", "Game Bar & DVR",
     "Xbox Game Bar and DVR recording are enabled, impacting game performance.", "high"},
    {"quick_background_apps", "Background Apps",
     "Background apps are running, consuming system resources.", "medium"},
    {"quick_transparency", "Transparency Effects",
     "Transparency effects are enabled, consuming GPU resources.", "low"},
    {"quick_visual", "Visual Effects",
     "Visual effects not optimized. Set to best performance for gaming.", "low"},
    {"quick_animations", "Window Animations", "Window animations are enabled, using GPU resources.",
     "low"},
    {"quick_hwaccel", "Hardware Acceleration", "Hardware acceleration scheduling not optimized.",
     "medium"},
    {"quick_nagle", "Nagle Algorithm (Network)",
     "Nagle algorithm is enabled, adding network latency in games.", "medium"},
    {"quick_tcp", "TCP Optimization", "TCP settings not optimized for gaming latency.", "medium"},
    {"quick_network_throttling", "Network Throttling",
     "Windows network throttling is limiting bandwidth.", "medium"},
    {"quick_prefetch", "Prefetch Settings", "Prefetch/Superfetch not optimized for SSD or gaming.",
     "low"},
    {"quick_advertising", "Advertising ID", "Windows advertising tracking is enabled.", "low"},
    {"quick_feedback", "Feedback & Diagnostics",
     "Windows feedback/diagnostics running in background.", "low"},
    {"quick_notifications", "Notification Suggestions",
     "Windows notification suggestions are enabled.", "low"},
    {"privacy_cortana", "Cortana", "Cortana is enabled, running in the background.", "low"},
}};

const std::array<IssueRow, 31> FULL_OPTIONS = {{
    {"power_advanced", "Advanced Power Settings",
     "Advanced power settings not optimized for performance.", "medium"},
    {"power_usb", "USB Power Management", "USB power saving can cause input lag with peripherals.",
     "low"},
    {"memory_compression", "Memory Compression",
     "Memory compression uses CPU cycles. Consider disabling for gaming.", "low"},
    {"network_autotuning", "Network Auto-Tuning", "Network auto-tuning can cause latency spikes.",
     "low"},
    {"network_dns_gaming", "DNS Gaming",
     "DNS not optimized for gaming. Using optimized DNS can reduce latency.", "low"},
    {"network_nic_optimize", "NIC Optimization",
     "Network adapter power saving enabled. Can cause latency issues.", "medium"},
    {"network_qos_gaming", "Gaming QoS Priority",
     "QoS not configured for gaming traffic prioritization.", "medium"},
    {"network_tcp_advanced", "Advanced TCP Settings",
     "TCP settings not optimized for gaming performance.", "low"},
    {"network_lso", "Large Send Offload (LSO)",
     "LSO enabled. Disabling can reduce network latency.", "low"},
    {"network_llmnr_netbios", "LLMNR/NetBIOS",
     "LLMNR and NetBIOS enabled. Disabling reduces network noise.", "low"},
    {"system_mmcss", "Gaming MMCSS Priority",
     "MMCSS not optimized. Configuring gives games more CPU time.", "medium"},
    {"gaming_presence_writer", "Presence Writer",
     "Game Bar Presence Writer running. Uses resources for game tracking.", "low"},
    {"gaming_focus_assist", "Gaming Focus Assist",
     "Focus Assist not configured for gaming. Notifications may interrupt.", "low"},
    {"services_search_indexing", "Search Indexing",
     "Windows Search indexing is using disk I/O and CPU.", "medium"},
    {"services_unnecessary", "SysMain Service",
     "SysMain (Superfetch) is running, using disk and memory.", "medium"},
    {"services_telemetry", "Telemetry Service",
     "Microsoft telemetry service is collecting and sending data.", "medium"},
    {"services_location_sensors", "Location/Sensors Services",
     "GPS and sensor services are running in background.", "low"},
    {"services_phone_mobile", "Phone Link Services",
     "Mobile phone link services are running in background.", "low"},
    {"services_misc", "Misc Services", "RetailDemo, Maps, and Biometrics services are running.",
     "low"},
    {"disk_ssd", "SSD Optimization", "SSD optimizations like TRIM are not configured.", "low"},
    {"disk_hibernation", "Hibernation", "Hibernation is enabled, using several GB of disk space.",
     "low"},
    {"system_priority_boost", "System Priority Boost",
     "Foreground priority, kernel paging, and power throttling not optimized.", "medium"},
    {"system_scheduled_tasks", "Telemetry Scheduled Tasks",
     "Telemetry and diagnostic scheduled tasks are active.", "low"},
    {"system_autologgers", "Diagnostic Autologgers",
     "Diagnostic autologgers generating unnecessary disk I/O.", "low"},
    {"services_diagnostic", "Diagnostic Services",
     "Error reporting and diagnostic services are running.", "low"},
    {"system_shutdown_speed", "Shutdown Speed", "Shutdown timeouts and menu delays not optimized.",
     "low"},
    {"disk_ntfs_advanced", "NTFS Advanced", "Legacy 8.3 filenames and pagefile encryption enabled.",
     "low"},
    {"system_bcd_tweaks", "Boot Timer Optimization",
     "Dynamic tick and platform clock not optimized for gaming.", "low"},
    {"privacy_content_delivery", "Content Delivery & Ads",
     "Suggested apps, web search, and content delivery are active.", "low"},
    {"gpu_tdr", "GPU TDR Timeout",
     "GPU timeout too short, may cause driver crashes under heavy loads.", "low"},
    {"memory_svchost_split", "SvcHost Memory Optimization",
     "Services split into too many svchost processes, wasting 200-500MB RAM.", "medium"},
}};

const std::array<IssueRow, 9> DEBLOAT_REVERSIBLE_OPTIONS = {{
    {"remove_bloatware", "Bloatware Apps",
     "BingNews, Weather, Solitaire, Cortana, TikTok and other unnecessary apps are installed.",
     "medium"},
    {"services_print_spooler", "Print Spooler",
     "Print Spooler is running (disable if not printing).", "low"},
    {"disable_xbox", "Xbox Services", "Xbox services are running, consuming resources.", "medium"},
    {"disable_onedrive", "OneDrive", "OneDrive is active, syncing files in background.", "medium"},
    {"disable_search", "Windows Search", "Windows Search indexing is using disk and CPU.",
     "medium"},
    {"disable_remote_services", "Remote Services", "Remote access services are enabled.", "low"},
    {"disable_network_services", "Network Services", "File sharing services running in background.",
     "low"},
    {"disable_copilot", "Windows Copilot", "Windows Copilot AI assistant is enabled.", "medium"},
    {"disable_recall", "Windows Recall", "Windows Recall AI feature is tracking activity.",
     "medium"},
}};

void to_json(nlohmann::ordered_json& j, const Issue& issue) {
  j = nlohmann::ordered_json::object();
  j["title"] = issue.title;
  j["description"] = issue.description;
  j["severity"] = issue.severity;
  j["category"] = issue.category;
  j["fixable"] = issue.fixable;
  j["fix_action"] = issue.fix_action;
}

void to_json(nlohmann::json& j, const Issue& issue) {
  j = {{"title", issue.title},       {"description", issue.description},
       {"severity", issue.severity}, {"category", issue.category},
       {"fixable", issue.fixable},   {"fix_action", issue.fix_action}};
}

Issue option_issue(const IssueRow& row, std::string_view category) {
  return {std::string(row.title),
          std::string(row.description),
          std::string(row.severity),
          std::string(category),
          true,
          std::string(row.key)};
}

Issue startup_issue(const optimizers::StartupApp& app) {
  nlohmann::ordered_json record;
  to_json(record, app);
  return {fmt::format("Startup: {}", app.name),
          fmt::format("'{}' starts automatically with Windows. Disabling it can improve boot time.",
                      app.name),
          "medium",
          "quick",
          true,
          fmt::format("{}{}", kStartupFixPrefix, dump_json_line(record))};
}

Issue timer_issue() {
  return {"Timer Resolution Sleep Precision",
          "Install Persist for permanent timer optimization.",
          "medium",
          "timer",
          true,
          std::string(kFixInstallTimerPersistence)};
}

std::vector<Issue> memory_issues(double percent_used) {
  const std::string percent = format_fixed(percent_used, 0);
  if (percent_used > 80) {
    return {system_issue("High Memory Usage",
                         fmt::format("RAM usage at {}%. Close background apps.", percent), "high",
                         kFixFreeMemory)};
  }
  if (percent_used > 65) {
    return {system_issue("Moderate Memory Usage",
                         fmt::format("RAM usage at {}%. Consider closing some apps.", percent),
                         "medium", kFixFreeMemory)};
  }
  return {};
}

std::vector<Issue> disk_issues(double free_share_percent, double free_bytes) {
  const std::string free = format_fixed(free_bytes / kGibibyte, 1);
  if (free_share_percent < 10) {
    return {system_issue("Critical Disk Space",
                         fmt::format("Only {} GB free. Games may fail to load.", free), "critical",
                         kFixCleanDisk)};
  }
  if (free_share_percent < 20) {
    return {system_issue("Low Disk Space", fmt::format("{} GB free. Consider cleaning up.", free),
                         "medium", kFixCleanDisk)};
  }
  return {};
}

std::vector<Issue> temp_issues(double total_bytes) {
  const double megabytes = total_bytes / kMebibyte;
  if (megabytes <= 500) return {};
  return {system_issue(
      "Large Temp Files",
      fmt::format("Temp folder has {} MB. Cleaning recommended.", format_fixed(megabytes, 0)),
      "low", kFixCleanTemp)};
}

Issue failed_check_issue(std::string_view check_key, std::string_view category,
                         std::string_view label, std::string_view error) {
  return {fmt::format("{} check failed", label),
          fmt::format("This part of the system could not be read ({}); it counts as not "
                      "optimized until a scan can read it.",
                      error),
          "high",
          std::string(category),
          false,
          fmt::format("{}{}", kFailedCheckPrefix, check_key)};
}

bool is_failed_check(const Issue& issue) {
  return !issue.fixable && issue.fix_action.starts_with(kFailedCheckPrefix);
}

bool is_startup_issue(const Issue& issue) {
  return issue.fix_action.starts_with(kStartupFixPrefix);
}

}  // namespace utils
