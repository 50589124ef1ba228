#pragma once

#include <array>
#include <set>
#include <string_view>
#include <vector>

namespace booster {

// Which of the two automatic boosters asks: the background program or the in-app booster.
// They share the tables and differ where their own rules say.
enum class Engine { background, in_app };

using NameSet = std::set<std::string_view, std::less<>>;

// Lower-case process names a boost treats as games wherever they lie; aggressive mode never
// closes them.
extern const NameSet KNOWN_GAME_EXECUTABLES;

// Lower-case names a boost never closes. The background program's table has its own
// executable names on top.
[[nodiscard]] const NameSet& PROTECTED_PROCESSES(Engine engine);

// One closable category of normal mode and the setting that switches it.
struct KillableCategory {
  std::string_view id;
  std::string_view setting;  // key of auto_booster_config.json's "settings"
  bool default_on = false;
  NameSet names;
};

// In the order normal mode tries them.
extern const std::vector<KillableCategory> KILLABLE_BY_CATEGORY;

// Names a boost may close but its end never starts again.
extern const NameSet NO_RESTORE_PROCESSES;

// A known application as the whitelist dialogs show it.
struct KnownApp {
  std::string_view process;  // lower-case process name
  std::string_view name;
  std::string_view icon;
  std::string_view category;
};

extern const std::vector<KnownApp> KNOWN_APPS;

// The row of a lower-case process name; nullptr when it is not a known application.
[[nodiscard]] const KnownApp* find_known_app(std::string_view process);

// The executables of this product, beside each other in its folder.
inline constexpr std::string_view kAppExecutable = "Torvane.exe";
inline constexpr std::string_view kServiceExecutable = "auto_booster_service.exe";

}  // namespace booster
