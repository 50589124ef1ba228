// The manual game booster: closes the background programs of the ticked categories, adds up
// the memory they held and starts them again on deactivation.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <exception>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "optimizers/optimizer.h"
#include "utils/encoding.h"
#include "utils/logging.h"

namespace optimizers {
namespace {

using namespace std::chrono_literals;

constexpr double kBytesPerMb = 1048576.0;
// The exit code of a forced end.
constexpr std::uint32_t kKilledExitCode = 1;
// How long a started program is given to show up under its image name, and how often to look.
constexpr auto kRelaunchWait = 3s;
constexpr auto kRelaunchPoll = 250ms;

// Windows' own wildcard match of one file name, "*" for any run of characters, ignoring case.
bool wildcard_match(std::string_view pattern, std::string_view name) {
  const std::string p = utils::ascii_lower(pattern);
  const std::string n = utils::ascii_lower(name);
  std::size_t pi = 0, ni = 0, star = std::string::npos, mark = 0;
  while (ni < n.size()) {
    if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      mark = ni;
    } else if (pi < p.size() && p[pi] == n[ni]) {
      ++pi;
      ++ni;
    } else if (star != std::string::npos) {
      pi = star + 1;
      ni = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

std::vector<std::string> split_path(std::string_view path) {
  std::vector<std::string> parts;
  std::string current;
  for (const char c : path) {
    if (c == '\\') {
      parts.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  parts.push_back(std::move(current));
  return parts;
}

// %NAME% as the environment gives it; an unset name stays as written.
std::string expand_variables(std::string_view text, platform::SystemInfo& system) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto close = text[i] == '%' ? text.find('%', i + 1) : std::string_view::npos;
    const auto value = close == std::string_view::npos
                           ? std::nullopt
                           : system.environment(text.substr(i + 1, close - i - 1));
    if (value) {
      out += *value;
      i = close + 1;
    } else {
      out.push_back(text[i++]);
    }
  }
  return out;
}

// The first file a path with "*" in some of its levels names; each such level is matched in
// the order its folder lists its entries.
std::optional<std::string> first_match(std::string_view pattern, platform::FileSystem& files) {
  std::vector<std::string> found = {""};
  const auto parts = split_path(pattern);
  for (std::size_t level = 0; level < parts.size(); ++level) {
    std::vector<std::string> next;
    for (const auto& base : found) {
      const std::string prefix = level == 0 ? "" : base + "\\";
      if (parts[level].find('*') == std::string::npos) {
        next.push_back(prefix + parts[level]);
        continue;
      }
      for (const auto& entry :
           files.list_directory(base).value_or(std::vector<platform::DirEntry>{})) {
        if (wildcard_match(parts[level], entry.name)) next.push_back(prefix + entry.name);
      }
    }
    found = std::move(next);
  }
  for (const auto& match : found) {
    if (files.is_file(match)) return match;
  }
  return std::nullopt;
}

// The candidate names of the enabled categories of `choice` that the table knows, each once.
std::vector<std::string_view> candidates_of(const BoosterCategoryChoice& choice) {
  std::vector<std::string_view> names;
  for (const auto& [id, enabled] : choice) {
    if (!enabled) continue;
    const auto& table = Torvane::GAME_BOOSTER_CATEGORIES;
    const auto category = std::ranges::find(table, id, &GameBoosterCategory::id);
    if (category == table.end()) continue;
    for (const auto name : category->processes) {
      if (std::ranges::find(names, name) == names.end()) names.push_back(name);
    }
  }
  return names;
}

BoosterCategoryChoice default_choice() {
  BoosterCategoryChoice choice;
  for (const auto& category : Torvane::GAME_BOOSTER_CATEGORIES) {
    choice.emplace_back(std::string(category.id), category.default_on);
  }
  return choice;
}

void report(const BoosterProgressCallback& callback, int percent, const std::string& message) {
  if (callback) callback(percent, message);
}

}  // namespace

const std::vector<GameBoosterCategory> Torvane::GAME_BOOSTER_CATEGORIES = {
    {"browsers",
     "Browsers",
     "Chrome, Edge, Firefox, Opera, Brave",
     {"chrome.exe", "msedge.exe", "firefox.exe", "opera.exe", "brave.exe", "vivaldi.exe",
      "chromium.exe"},
     true},
    {"music",
     "Music Apps",
     "Spotify, iTunes, Music players",
     {"spotify.exe", "itunes.exe", "aimp.exe", "foobar2000.exe", "musicbee.exe", "winamp.exe"},
     true},
    {"communication",
     "Communication",
     "Discord, Slack, Teams, Zoom",
     {"discord.exe", "slack.exe", "teams.exe", "zoom.exe", "skype.exe", "telegram.exe",
      "whatsapp.exe"},
     false},
    {"cloud_sync",
     "Cloud Sync",
     "OneDrive, Dropbox, Google Drive",
     {"onedrive.exe", "dropbox.exe", "googledrivesync.exe", "googledrivefsw.exe",
      "icloudservices.exe", "megasync.exe"},
     true},
    {"launchers",
     "Game Launchers",
     "Epic, GOG, Ubisoft, EA (not Steam)",
     {"epicgameslauncher.exe", "eadesktop.exe", "eabackgroundservice.exe", "origin.exe", "upc.exe",
      "ubisoftconnect.exe", "gog galaxy.exe", "galaxyclient.exe", "battle.net.exe"},
     true},
    {"adobe",
     "Adobe Services",
     "Creative Cloud, Adobe services",
     {"adobe desktop service.exe", "adobeipcbroker.exe", "ccxprocess.exe", "cclibraryinst.exe",
      "coresync.exe", "adobeupdateservice.exe", "acrobat.exe", "photoshop.exe", "illustrator.exe"},
     true},
    {"office",
     "Office Apps",
     "Word, Excel, Outlook, PowerPoint",
     {"winword.exe", "excel.exe", "outlook.exe", "powerpnt.exe", "onenote.exe", "msaccess.exe",
      "mspub.exe"},
     true},
    {"development",
     "Development Tools",
     "VS Code, IDEs, Docker",
     {"code.exe", "devenv.exe", "idea64.exe", "pycharm64.exe", "webstorm64.exe",
      "docker desktop.exe", "postman.exe"},
     false},
    {"misc",
     "Miscellaneous",
     "Other background apps",
     {"flux.exe", "wallpaper32.exe", "wallpaperengine32.exe", "razer synapse.exe",
      "razercentral.exe", "logitech g hub.exe", "icue.exe", "armoury crate.exe"},
     false},
};

const std::vector<std::pair<std::string_view, std::vector<std::string_view>>>
    Torvane::KNOWN_APP_PATHS = {
        {"chrome.exe",
         {R"(%PROGRAMFILES%\Google\Chrome\Application\chrome.exe)",
          R"(%PROGRAMFILES(X86)%\Google\Chrome\Application\chrome.exe)",
          R"(%LOCALAPPDATA%\Google\Chrome\Application\chrome.exe)"}},
        {"msedge.exe",
         {R"(%PROGRAMFILES%\Microsoft\Edge\Application\msedge.exe)",
          R"(%PROGRAMFILES(X86)%\Microsoft\Edge\Application\msedge.exe)"}},
        {"firefox.exe",
         {R"(%PROGRAMFILES%\Mozilla Firefox\firefox.exe)",
          R"(%PROGRAMFILES(X86)%\Mozilla Firefox\firefox.exe)"}},
        {"spotify.exe",
         {R"(%APPDATA%\Spotify\Spotify.exe)",
          R"(%LOCALAPPDATA%\Microsoft\WindowsApps\Spotify.exe)"}},
        {"discord.exe",
         {R"(%LOCALAPPDATA%\Discord\Update.exe)", R"(%LOCALAPPDATA%\Discord\app-*\Discord.exe)"}},
        {"code.exe",
         {R"(%LOCALAPPDATA%\Programs\Microsoft VS Code\Code.exe)",
          R"(%PROGRAMFILES%\Microsoft VS Code\Code.exe)"}},
};

const std::vector<std::pair<std::string_view, std::vector<std::string_view>>>
    Torvane::UPDATER_LAUNCHES = {
        {R"(%LOCALAPPDATA%\Discord\Update.exe)", {"--processStart", "Discord.exe"}},
};

void to_json(nlohmann::json& j, const BoostResult& result) {
  j = {{"success", result.success},
       {"ram_freed_mb", result.ram_freed_mb},
       {"processes_killed", result.processes_killed}};
  if (result.error) {
    j["error"] = *result.error;
    return;
  }
  auto details = nlohmann::json::array();
  for (const auto& d : result.details) {
    details.push_back({{"process", d.process},
                       {"memory_freed_mb", d.memory_freed_mb},
                       {"can_restore", d.can_restore}});
  }
  j["details"] = std::move(details);
}

void to_json(nlohmann::json& j, const BoostRestoreResult& result) {
  j = {{"success", result.success}, {"processes_restored", result.processes_restored}};
  if (result.error) {
    j["error"] = *result.error;
    return;
  }
  j["processes_failed"] = result.processes_failed;
  auto details = nlohmann::json::array();
  for (const auto& d : result.details) {
    details.push_back({{"process", d.process}, {"restored", d.restored}});
  }
  j["details"] = std::move(details);
}

void to_json(nlohmann::json& j, const BoostPotentialStats& stats) {
  auto by_category = nlohmann::json::object();
  for (const auto& c : stats.by_category) {
    by_category[c.id] = {
        {"name", c.name}, {"ram_mb", c.ram_mb}, {"process_count", c.process_count}};
  }
  j = {{"total_ram_mb", stats.total_ram_mb},
       {"process_count", stats.process_count},
       {"by_category", std::move(by_category)}};
}

GameBoosterCategories Torvane::get_game_booster_categories() {
  GameBoosterCategories categories;
  for (const auto& category : GAME_BOOSTER_CATEGORIES)
    categories.emplace_back(category.id, &category);
  return categories;
}

std::vector<std::uint32_t> Torvane::_pids_named(std::string_view process_name) {
  std::vector<std::uint32_t> pids;
  const auto list = windows_.processes().list_processes();
  if (!list) return pids;
  for (const auto& entry : *list) {
    if (utils::ascii_lower(entry.name) == process_name) pids.push_back(entry.pid);
  }
  return pids;
}

bool Torvane::_is_process_running(std::string_view process_name) {
  const auto list = windows_.processes().list_processes();
  if (!list) return false;
  return std::ranges::any_of(
      *list, [&](const auto& e) { return utils::ascii_lower(e.name) == process_name; });
}

double Torvane::_get_process_memory_mb(std::string_view process_name) {
  auto& processes = windows_.processes();
  const auto list = processes.list_processes();
  if (!list) {
    logger()->debug("Could not get memory for {}: {}", process_name, "process list unreadable");
    return 0;
  }
  double total = 0;
  for (const auto& entry : *list) {
    if (utils::ascii_lower(entry.name) != process_name) continue;
    total += static_cast<double>(processes.process_memory(entry.pid).value_or(0)) / kBytesPerMb;
  }
  return total;
}

KillOutcome Torvane::_kill_process(const std::string& process_name) {
  auto& processes = windows_.processes();
  try {
    // Each process of the name is ended by its id, and only those of the user's own session and
    // account: never another user's or the system's, even with administrator rights.
    double memory = 0;
    int ended = 0;
    bool refused = false;
    for (const std::uint32_t pid : _pids_named(process_name)) {
      if (!processes.is_own_process(pid)) continue;
      const auto bytes = processes.process_memory(pid);
      if (!processes.terminate(pid, kKilledExitCode)) {
        refused = refused || processes.is_running(pid);
        continue;
      }
      memory += static_cast<double>(bytes.value_or(0)) / kBytesPerMb;
      ++ended;
    }
    // A name of which one process refused to end still runs: no success.
    if (ended > 0 && !refused) {
      logger()->info("Killed process: {} ({:.0f} MB)", process_name, memory);
      return {true, memory};
    }
    logger()->debug("Could not kill {}: {}", process_name,
                    "no process of the user's session could be ended");
    return {};
  } catch (const std::exception& e) {
    logger()->error("Error killing {}: {}", process_name, e.what());
    return {};
  }
}

std::optional<std::string> Torvane::_known_app_path(std::string_view process_name) {
  using Entry = std::pair<std::string_view, std::vector<std::string_view>>;
  const auto known = std::ranges::find(KNOWN_APP_PATHS, process_name, &Entry::first);
  if (known == KNOWN_APP_PATHS.end()) return std::nullopt;
  auto& files = windows_.files();
  for (const auto candidate : known->second) {
    const std::string path = expand_variables(candidate, windows_.system());
    if (path.find('*') != std::string::npos) {
      if (auto match = first_match(path, files)) return match;
    } else if (files.is_file(path)) {
      return path;
    }
  }
  return std::nullopt;
}

std::optional<std::string> Torvane::_get_process_path(std::string_view process_name) {
  auto& processes = windows_.processes();
  auto& files = windows_.files();
  const auto list = processes.list_processes();
  if (!list) logger()->debug("Could not walk processes for {}", process_name);
  for (const auto& entry : list.value_or(std::vector<platform::ProcessEntry>{})) {
    if (utils::ascii_lower(entry.name) != process_name) continue;
    if (const auto path = processes.process_path(entry.pid)) {
      if (files.is_file(*path)) return path;
      continue;
    }
    // Denied or gone: the program named by its command line.
    const auto args = processes.process_command_line(entry.pid);
    if (args && !args->empty() && files.is_file(args->front())) return args->front();
  }
  return _known_app_path(process_name);
}

std::vector<std::string> Torvane::_relaunch_arguments(const std::string& process_path) {
  for (const auto& [updater, arguments] : UPDATER_LAUNCHES) {
    if (utils::ascii_lower(expand_variables(updater, windows_.system())) ==
        utils::ascii_lower(process_path)) {
      return {arguments.begin(), arguments.end()};
    }
  }
  return {};
}

bool Torvane::_start_process(const std::string& process_path,
                             const std::vector<std::string>& arguments) {
  if (!windows_.files().is_file(process_path)) {
    logger()->warn("Process path not found: {}", process_path);
    return false;
  }
  std::vector<std::string> command = {process_path};
  command.insert(command.end(), arguments.begin(), arguments.end());
  try {
    if (!windows_.processes().start_detached(command)) {
      logger()->error("Error starting {}: {}", process_path, "the program could not be started");
      return false;
    }
    logger()->info("Restarted process: {}", process_path);
    return true;
  } catch (const std::exception& e) {
    logger()->error("Error starting {}: {}", process_path, e.what());
    return false;
  }
}

bool Torvane::_relaunch_appeared(std::string_view process_name,
                                 const std::vector<std::uint32_t>& before) {
  auto& clock = windows_.clock();
  const auto deadline = clock.now() + kRelaunchWait;
  for (;;) {
    for (const auto pid : _pids_named(process_name)) {
      if (std::ranges::find(before, pid) == before.end()) return true;
    }
    if (clock.now() >= deadline) return false;
    windows_.sleeper().sleep_for(kRelaunchPoll);
  }
}

BoostResult Torvane::activate_game_booster(const std::optional<BoosterCategoryChoice>& categories,
                                           const BoosterProgressCallback& progress_callback) {
  if (_booster_active) {
    BoostResult refused;
    refused.error = "Game Booster is already active";
    return refused;
  }
  const auto candidates = candidates_of(categories.value_or(default_choice()));
  _booster_saved_processes.clear();
  BoostResult result;
  const std::size_t n = candidates.size();
  for (std::size_t i = 0; i < n; ++i) {
    const std::string name(candidates[i]);
    report(progress_callback, static_cast<int>(i * 100 / n), fmt::format("Checking {}...", name));
    if (!_is_process_running(name)) continue;
    // Looked up while the program's processes still exist.
    const auto path = _get_process_path(name);
    if (path) {
      logger()->debug("Found path for {}: {}", name, *path);
    } else {
      logger()->warn("Could not get path for {} - won't be able to restore", name);
    }
    const KillOutcome killed = _kill_process(name);
    if (!killed.closed) continue;
    result.ram_freed_mb += killed.memory_mb;
    ++result.processes_killed;
    if (path) {
      _booster_saved_processes.push_back({name, *path, killed.memory_mb});
      logger()->info("Saved {} for restoration", name);
    }
    result.details.push_back({name, killed.memory_mb, path.has_value()});
  }
  report(progress_callback, 100, "Game Booster activated!");
  _booster_active = true;
  _booster_stats = {result.ram_freed_mb, result.processes_killed};
  logger()->info("Game Booster activated: killed {} processes, freed {:.0f} MB RAM",
                 result.processes_killed, result.ram_freed_mb);
  result.success = true;
  return result;
}

BoostRestoreResult Torvane::deactivate_game_booster(
    const BoosterProgressCallback& progress_callback) {
  if (!_booster_active) {
    BoostRestoreResult refused;
    refused.error = "Game Booster is not active";
    return refused;
  }
  BoostRestoreResult result;
  const std::size_t n = std::max<std::size_t>(_booster_saved_processes.size(), 1);
  for (std::size_t i = 0; i < _booster_saved_processes.size(); ++i) {
    const SavedProcess& saved = _booster_saved_processes[i];
    report(progress_callback, static_cast<int>(i * 100 / n),
           fmt::format("Restoring {}...", saved.name));
    const auto before = _pids_named(saved.name);
    // A start that brings up no process of the name restored nothing.
    bool restored = _start_process(saved.path, _relaunch_arguments(saved.path));
    if (restored && !_relaunch_appeared(saved.name, before)) {
      logger()->warn("Started {} but {} is not running", saved.path, saved.name);
      restored = false;
    }
    result.details.push_back({saved.name, restored});
    ++(restored ? result.processes_restored : result.processes_failed);
  }
  report(progress_callback, 100, "Game Booster deactivated!");
  _booster_active = false;
  _booster_saved_processes.clear();
  _booster_stats = {};
  logger()->info("Game Booster deactivated: restored {} processes, {} failed",
                 result.processes_restored, result.processes_failed);
  result.success = true;
  return result;
}

BoostPotentialStats Torvane::get_potential_boost_stats(
    const std::optional<BoosterCategoryChoice>& categories) {
  std::vector<std::pair<std::string_view, const GameBoosterCategory*>> by_image;
  for (const auto& [id, enabled] : categories.value_or(default_choice())) {
    const auto category = std::ranges::find(GAME_BOOSTER_CATEGORIES, id, &GameBoosterCategory::id);
    if (!enabled || category == GAME_BOOSTER_CATEGORIES.end()) continue;
    for (const auto name : category->processes) by_image.emplace_back(name, &*category);
  }
  BoostPotentialStats stats;
  auto& processes = windows_.processes();
  const auto list = processes.list_processes();
  if (!list) {
    logger()->debug("Error scanning processes: {}", "process list unreadable");
    return stats;
  }
  for (const auto& entry : *list) {
    const std::string name = utils::ascii_lower(entry.name);
    const auto hit =
        std::ranges::find(by_image, std::string_view(name),
                          &std::pair<std::string_view, const GameBoosterCategory*>::first);
    if (hit == by_image.end()) continue;
    const double mb =
        static_cast<double>(processes.process_memory(entry.pid).value_or(0)) / kBytesPerMb;
    auto record = std::ranges::find(stats.by_category, hit->second->id, &CategoryPotential::id);
    if (record == stats.by_category.end()) {
      stats.by_category.push_back(
          {std::string(hit->second->id), std::string(hit->second->name), 0, 0});
      record = stats.by_category.end() - 1;
    }
    record->ram_mb += mb;
    ++record->process_count;
    stats.total_ram_mb += mb;
    ++stats.process_count;
  }
  return stats;
}

}  // namespace optimizers
