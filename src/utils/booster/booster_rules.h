#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "utils/booster/auto_booster_config.h"
#include "utils/booster/booster_tables.h"
#include "utils/booster/game_folders.h"

namespace booster {

// The tests both boosters decide with, over one engine's tables and the settings it holds.
// None of them fails; process names are compared in lower case.
class BoosterRules {
 public:
  BoosterRules(Engine engine, GameFolders& folders) : engine_(engine), folders_(folders) {}

  // A known game name, a custom executable, or a path inside a game folder or a custom game
  // path. A protected name is never a game, so a launcher inside a game folder is none; an
  // empty custom path matches nothing.
  [[nodiscard]] bool is_game(const BoosterSettings& settings, std::string_view name,
                             const std::optional<std::string>& path) const;
  // The engine's table, the product's own names, `whitelist` and `remembered_whitelist`.
  [[nodiscard]] bool is_protected(const BoosterSettings& settings, std::string_view name) const;
  // Normal mode: an unprotected name of a category whose kill_ setting is on.
  [[nodiscard]] bool should_kill_predefined(const BoosterSettings& settings,
                                            std::string_view name) const;
  // Aggressive mode's shared part: unprotected, no known game, at least `min_ram_mb` MB.
  [[nodiscard]] bool qualifies_aggressive(const BoosterSettings& settings, std::string_view name,
                                          double ram_mb) const;
  // The end of a boost never starts these again.
  [[nodiscard]] static bool never_restored(std::string_view name);

 private:
  // The table and the name rule, without the user's lists.
  [[nodiscard]] bool protected_by_name(const std::string& lower_name) const;

  const Engine engine_;
  GameFolders& folders_;
};

// Whether `name` equals an entry of the list ignoring case.
[[nodiscard]] bool contains_ignoring_case(const std::vector<std::string>& list,
                                          std::string_view name);

}  // namespace booster
