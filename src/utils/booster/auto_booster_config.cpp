#include "utils/booster/auto_booster_config.h"

#include <algorithm>
#include <utility>

#include "utils/json_io.h"
#include "utils/logging.h"

namespace booster {
namespace {

using nlohmann::ordered_json;
using namespace std::chrono_literals;

// How long a read or write waits for the other program to finish with the file.
constexpr auto kLockWait = 5s;
constexpr std::array<const char*, 2> kMembers = {"settings", "stats"};

std::shared_ptr<spdlog::logger> logger_for(Engine engine) {
  return utils::get_logger(engine == Engine::background ? "auto_booster_service"
                                                        : "auto_game_booster");
}

}  // namespace

BoosterConfig default_config(Engine engine) {
  ordered_json settings = {
      {"enabled", false},
      {"aggressive_mode", false},
      {"auto_restore", true},
      {"kill_browsers", true},
      {"kill_communication", false},
      {"kill_music", true},
      {"kill_cloud_sync", true},
      {"kill_office", true},
      {"kill_adobe", true},
      {"kill_development", false},
      {"min_ram_mb", 50},
      {"rescan_interval_minutes", 0},
      {"custom_game_paths", ordered_json::array()},
      {"custom_executables", ordered_json::array()},
      {"whitelist", ordered_json::array()},
  };
  if (engine == Engine::background) {
    settings["remembered_kill"] = ordered_json::array();
    settings["remembered_whitelist"] = ordered_json::array();
  }
  const ordered_json stats = {
      {"total_boosts", 0},
      {"total_ram_freed_mb", 0},
      {"games_detected", ordered_json::array()},
  };
  return {{"settings", settings}, {"stats", stats}};
}

std::optional<BoosterConfig> overlay_config(const BoosterConfig& defaults, const ordered_json& file,
                                            std::string* error) {
  const auto fail = [&](std::string text) -> std::optional<BoosterConfig> {
    if (error) *error = std::move(text);
    return std::nullopt;
  };
  if (!file.is_object()) return fail("the file does not hold a JSON object");
  BoosterConfig config = defaults;
  for (const char* member : kMembers) {
    const auto found = file.find(member);
    if (found == file.end()) continue;
    if (!found->is_object()) return fail(std::string("'") + member + "' is not an object");
    for (const auto& [key, value] : found->items()) config[member][key] = value;
  }
  return config;
}

std::string config_text(const BoosterConfig& config) { return utils::dump_json(config); }

bool setting_bool(const BoosterSettings& settings, std::string_view key, bool fallback) {
  return utils::json_bool(settings, key).value_or(fallback);
}

double setting_number(const BoosterSettings& settings, std::string_view key, double fallback) {
  return utils::json_number(settings, key).value_or(fallback);
}

std::vector<std::string> setting_list(const BoosterSettings& settings, std::string_view key) {
  std::vector<std::string> out;
  if (!settings.is_object()) return out;
  const auto found = settings.find(key);
  if (found == settings.end() || !found->is_array()) return out;
  for (const auto& item : *found) {
    if (item.is_string()) out.push_back(item.get<std::string>());
  }
  return out;
}

ConfigStore::ConfigStore(std::filesystem::path file, Engine engine, platform::ProcessLocks& locks)
    : file_(std::move(file)),
      engine_(engine),
      defaults_(default_config(engine)),
      locks_(locks),
      config_(defaults_) {
  std::lock_guard guard(config_lock);
  const auto held = locks_.lock_file(file_, kLockWait);
  BoosterConfig fresh;
  std::string error = "the file is locked by another program";
  if (held && read_file(fresh, error) != Read::failed) {
    config_ = std::move(fresh);
    return;
  }
  load_failed_ = true;
  log_load_error(error);
}

BoosterConfig ConfigStore::config() const {
  std::lock_guard guard(config_lock);
  return config_;
}

BoosterSettings ConfigStore::settings() const {
  std::lock_guard guard(config_lock);
  return config_["settings"];
}

nlohmann::ordered_json ConfigStore::stats() const {
  std::lock_guard guard(config_lock);
  return config_["stats"];
}

ConfigStore::Read ConfigStore::read_file(BoosterConfig& out, std::string& error) const {
  const utils::JsonFile file = utils::read_json_file(file_);
  switch (file.status) {
    case utils::JsonFile::Status::missing:
      out = defaults_;
      return Read::missing;
    case utils::JsonFile::Status::unreadable:
    case utils::JsonFile::Status::malformed:
      error = file.error;
      return Read::failed;
    case utils::JsonFile::Status::ok:
      break;
  }
  auto overlaid = overlay_config(defaults_, file.value, &error);
  if (!overlaid) return Read::failed;
  out = std::move(*overlaid);
  return Read::ok;
}

void ConfigStore::reload() {
  std::lock_guard guard(config_lock);
  const auto held = locks_.lock_file(file_, kLockWait);
  if (!held) return;  // the other program is busy with the file: the next reload reads it
  BoosterConfig fresh;
  std::string error;
  if (read_file(fresh, error) == Read::failed) {
    if (!load_failed_) log_load_error(error);
    load_failed_ = true;
    return;
  }
  load_failed_ = false;
  for (const auto& change : unsaved_) change(fresh);
  config_ = std::move(fresh);
}

bool ConfigStore::update(const Change& change) {
  std::lock_guard guard(config_lock);
  const auto held = locks_.lock_file(file_, kLockWait);
  // The copy in memory already holds the unsaved changes; a file read afresh does not.
  BoosterConfig base = config_;
  BoosterConfig fresh;
  std::string error = "the file is locked by another program";
  if (held && read_file(fresh, error) == Read::ok) {
    for (const auto& unsaved : unsaved_) unsaved(fresh);
    base = std::move(fresh);
  }
  change(base);
  config_ = base;
  if (held && utils::write_file_atomically(file_, config_text(base), &error)) {
    unsaved_.clear();
    return true;
  }
  unsaved_.push_back(change);
  log_save_error(error);
  return false;
}

void ConfigStore::log_load_error(const std::string& error) {
  if (engine_ == Engine::background) {
    logger_for(engine_)->error("Error loading config: {}", error);
  } else {
    logger_for(engine_)->debug("Could not load config: {}", error);
  }
}

void ConfigStore::log_save_error(const std::string& error) const {
  if (engine_ == Engine::background) {
    logger_for(engine_)->error("Error saving config: {}", error);
  } else {
    logger_for(engine_)->error("Could not save config: {}", error);
  }
}

void add_boost_to_stats(BoosterConfig& config, const std::string& game, double freed_mb,
                        bool measured) {
  const auto plus = [](const nlohmann::ordered_json& value, double amount, bool fraction) {
    const bool number = value.is_number();
    if (!fraction && (!number || value.is_number_integer() || value.is_number_unsigned())) {
      return nlohmann::ordered_json((number ? value.get<std::int64_t>() : 0) +
                                    static_cast<std::int64_t>(amount));
    }
    return nlohmann::ordered_json((number ? value.get<double>() : 0.0) + amount);
  };
  auto& stats = config["stats"];
  stats["total_boosts"] = plus(stats["total_boosts"], 1, false);
  stats["total_ram_freed_mb"] = plus(stats["total_ram_freed_mb"], freed_mb, measured);
  if (!stats["games_detected"].is_array())
    stats["games_detected"] = nlohmann::ordered_json::array();
  auto& games = stats["games_detected"];
  if (std::ranges::find(games, nlohmann::ordered_json(game)) == games.end()) {
    games.push_back(game);
  }
}

std::filesystem::path get_config_path(const std::filesystem::path& data_dir) {
  return data_dir / CONFIG_FILE;
}

}  // namespace booster
