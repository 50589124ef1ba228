/*
 * Decides from a process's name, path and memory whether it is a game, must be left running, or
 * may be closed in normal or aggressive mode. Each of these decisions checks protection first. The
 * game test uses only the built-in protection, while the closing tests also honour the user's two
 * whitelists, so a whitelisted program can still be recognised as a game. Settings are passed in
 * on each call, so a change counts from the next call.
 */
#include "utils/booster/booster_rules.h"

#include <algorithm>

#include "utils/encoding.h"

namespace booster {

using utils::ascii_lower;

bool contains_ignoring_case(const std::vector<std::string>& list, std::string_view name) {
  const std::string lower_name = ascii_lower(name);
  return std::ranges::any_of(
      list, [&](const std::string& entry) { return ascii_lower(entry) == lower_name; });
}

// Expects a name already in lower case. The find() tests match anywhere in the name, not just at
// its start.
bool BoosterRules::protected_by_name(const std::string& lower_name) const {
  if (PROTECTED_PROCESSES(engine_).contains(lower_name)) return true;
  if (lower_name.find("torvane") != std::string::npos) return true;
  return engine_ == Engine::background && lower_name.find("auto_booster") != std::string::npos;
}

bool BoosterRules::is_game(const BoosterSettings& settings, std::string_view name,
                           const std::optional<std::string>& path) const {
  const std::string lower_name = ascii_lower(name);
  if (lower_name.empty() || protected_by_name(lower_name)) return false;
  if (KNOWN_GAME_EXECUTABLES.contains(lower_name)) return true;
  if (contains_ignoring_case(setting_list(settings, "custom_executables"), name)) return true;
  // Without a path only the name tests can make a process a game.
  if (!path) return false;
  const std::string lower_path = ascii_lower(*path);
  const auto inside = [&](const std::string& folder) {
    const std::string lower_folder = ascii_lower(utils::trim(folder));
    // The empty check matters because find() locates an empty string in any path, which would make
    // every process a game.
    return !lower_folder.empty() && lower_path.find(lower_folder) != std::string::npos;
  };
  return std::ranges::any_of(folders_.get_game_directories(), inside) ||
         std::ranges::any_of(setting_list(settings, "custom_game_paths"), inside);
}

bool BoosterRules::is_protected(const BoosterSettings& settings, std::string_view name) const {
  if (protected_by_name(ascii_lower(name))) return true;
  return contains_ignoring_case(setting_list(settings, "whitelist"), name) ||
         contains_ignoring_case(setting_list(settings, "remembered_whitelist"), name);
}

bool BoosterRules::should_kill_predefined(const BoosterSettings& settings,
                                          std::string_view name) const {
  if (is_protected(settings, name)) return false;
  const std::string lower_name = ascii_lower(name);
  return std::ranges::any_of(KILLABLE_BY_CATEGORY, [&](const KillableCategory& category) {
    // A category whose setting is missing counts as off.
    return setting_bool(settings, category.setting, false) && category.names.contains(lower_name);
  });
}

bool BoosterRules::qualifies_aggressive(const BoosterSettings& settings, std::string_view name,
                                        double ram_mb) const {
  if (is_protected(settings, name) || KNOWN_GAME_EXECUTABLES.contains(ascii_lower(name))) {
    return false;
  }
  // The limit is inclusive: with the fallback of 50, a process at 50.0 MB qualifies and one at
  // 49.9 MB does not.
  return ram_mb >= setting_number(settings, "min_ram_mb", 50);
}

bool BoosterRules::never_restored(std::string_view name) {
  return NO_RESTORE_PROCESSES.contains(ascii_lower(name));
}

}  // namespace booster
