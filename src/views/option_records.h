#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "optimizers/game_booster.h"
#include "optimizers/results.h"

namespace views {

// A switch page's option record: option key to wanted state (true for the optimised state), in
// the page's order. The Full page's record also holds its DNS provider choice as text.
using OptionRecord = nlohmann::ordered_json;

inline constexpr std::array<std::string_view, 18> kQuickOptionKeys = {"quick_power",
                                                                      "quick_gamemode",
                                                                      "quick_fullscreen",
                                                                      "quick_cpu_priority",
                                                                      "quick_gamebar",
                                                                      "quick_background_apps",
                                                                      "quick_transparency",
                                                                      "quick_visual",
                                                                      "quick_animations",
                                                                      "quick_hwaccel",
                                                                      "quick_nagle",
                                                                      "quick_tcp",
                                                                      "quick_network_throttling",
                                                                      "quick_prefetch",
                                                                      "quick_advertising",
                                                                      "quick_feedback",
                                                                      "quick_notifications",
                                                                      "privacy_cortana"};

// The Quick options that start off inside the gaming account.
inline constexpr std::array<std::string_view, 7> kQuickOffInGamingAccount = {
    "quick_power",    "quick_cpu_priority", "quick_nagle", "quick_tcp", "quick_network_throttling",
    "quick_prefetch", "privacy_cortana"};

inline constexpr std::array<std::string_view, 31> kFullOptionKeys = {"power_advanced",
                                                                     "power_usb",
                                                                     "memory_compression",
                                                                     "network_autotuning",
                                                                     "network_dns_gaming",
                                                                     "network_nic_optimize",
                                                                     "network_qos_gaming",
                                                                     "network_tcp_advanced",
                                                                     "network_lso",
                                                                     "network_llmnr_netbios",
                                                                     "system_mmcss",
                                                                     "gaming_presence_writer",
                                                                     "gaming_focus_assist",
                                                                     "services_search_indexing",
                                                                     "services_unnecessary",
                                                                     "services_telemetry",
                                                                     "services_location_sensors",
                                                                     "services_phone_mobile",
                                                                     "services_misc",
                                                                     "disk_ssd",
                                                                     "disk_hibernation",
                                                                     "system_priority_boost",
                                                                     "system_scheduled_tasks",
                                                                     "system_autologgers",
                                                                     "services_diagnostic",
                                                                     "system_shutdown_speed",
                                                                     "disk_ntfs_advanced",
                                                                     "system_bcd_tweaks",
                                                                     "privacy_content_delivery",
                                                                     "gpu_tdr",
                                                                     "memory_svchost_split"};

inline constexpr std::string_view kDnsProviderKey = "network_dns_provider";
// The provider key follows this option in the Full record.
inline constexpr std::string_view kDnsProviderAfter = "network_dns_gaming";
inline constexpr std::string_view kDefaultDnsProvider = "best";

inline constexpr std::array<std::string_view, 9> kDebloatOptionKeys = {
    "remove_bloatware",        "disable_xbox",
    "disable_onedrive",        "disable_search",
    "disable_remote_services", "disable_network_services",
    "services_print_spooler",  "disable_copilot",
    "disable_recall"};

[[nodiscard]] OptionRecord make_quick_optimize_options(bool is_shadow_profile);
[[nodiscard]] OptionRecord make_full_optimize_options();
[[nodiscard]] OptionRecord make_debloat_options();

// The record as the engine's runs take it; values that are not true or false are left out, the
// DNS provider goes to its own field.
[[nodiscard]] optimizers::OptionsRecord to_options_record(const OptionRecord& record);

// Category id to chosen, in the order of the booster's category table.
class CategoryChoices {
 public:
  using Entry = optimizers::BoosterCategoryChoice::value_type;

  CategoryChoices() = default;
  explicit CategoryChoices(optimizers::BoosterCategoryChoice entries)
      : entries_(std::move(entries)) {}

  // In the form the engine's booster takes.
  [[nodiscard]] const optimizers::BoosterCategoryChoice& entries() const noexcept {
    return entries_;
  }
  [[nodiscard]] std::optional<bool> chosen(std::string_view id) const;
  // False, changing nothing, for an id the table lacks.
  bool set(std::string_view id, bool chosen);

 private:
  optimizers::BoosterCategoryChoice entries_;
};

// Each category of the engine's booster table with whether it starts chosen, in table order.
[[nodiscard]] CategoryChoices default_booster_categories();

struct GameBoosterStats {
  double ram_freed = 0;  // MB
  int processes_killed = 0;
};

// The manual game booster's record. `categories` is the one object that the auto booster
// also reads, so a choice on the Game Booster page reaches it at once.
struct GameBoosterState {
  bool active = false;
  std::shared_ptr<CategoryChoices> categories;
  GameBoosterStats stats;
};

[[nodiscard]] GameBoosterState make_game_booster_state();

}  // namespace views
