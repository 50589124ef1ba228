#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/process_locks.h"
#include "utils/booster/booster_tables.h"

namespace booster {

inline constexpr std::string_view CONFIG_FILE = "auto_booster_config.json";

// The record of auto_booster_config.json: {"settings": {...}, "stats": {...}}, the keys of the
// defaults first in their order, then the keys the file held that are not among them.
using BoosterConfig = nlohmann::ordered_json;
// Its "settings" member.
using BoosterSettings = nlohmann::ordered_json;

// 17 settings for the background program, 15 for the in-app booster, and 3 statistics.
[[nodiscard]] BoosterConfig default_config(Engine engine);

// The defaults overlaid key by key with what `file` holds (a list replaces the default list
// whole); absent, with the reason, when `file` or one of its members is not an object.
[[nodiscard]] std::optional<BoosterConfig> overlay_config(const BoosterConfig& defaults,
                                                          const nlohmann::ordered_json& file,
                                                          std::string* error);

// The file's text: two-space indent, ASCII only, no line end after the last brace.
[[nodiscard]] std::string config_text(const BoosterConfig& config);

// The settings as the boosters read them: a value of another type counts as missing.
[[nodiscard]] bool setting_bool(const BoosterSettings& settings, std::string_view key,
                                bool fallback);
[[nodiscard]] double setting_number(const BoosterSettings& settings, std::string_view key,
                                    double fallback);
// The texts of a list setting; entries that are not texts are left out, a missing list or a
// value of another type is empty.
[[nodiscard]] std::vector<std::string> setting_list(const BoosterSettings& settings,
                                                    std::string_view key);

// The configuration file shared by the background program and the application, with one
// program's copy of it. Every read and every write holds the file's lock, so two programs and
// the threads of one take turns, and a write re-reads the file and applies its change to what
// it finds there: a change of one program never undoes a newer change of the other. The file
// is replaced whole through a rename.
class ConfigStore {
 public:
  // A change applied to the record; it edits what it is about and leaves the rest, so that it
  // can be applied again to a newer copy.
  using Change = std::function<void(BoosterConfig&)>;

  // Reads the file; a missing one gives the defaults, an unreadable or malformed one the
  // defaults and a logged error.
  ConfigStore(std::filesystem::path file, Engine engine, platform::ProcessLocks& locks);

  [[nodiscard]] const std::filesystem::path& file() const noexcept { return file_; }
  [[nodiscard]] BoosterConfig config() const;
  [[nodiscard]] BoosterSettings settings() const;
  [[nodiscard]] nlohmann::ordered_json stats() const;

  // Takes the file as it is now. A missing file gives the defaults; a file that cannot be read
  // or parsed keeps the copy in memory (logged once until it reads again).
  void reload();
  // Applies `change` to the file's current content and writes it. On failure (logged as an
  // error) the copy in memory holds the change, and the next write tries it again.
  bool update(const Change& change);

 private:
  enum class Read { ok, missing, failed };
  // The file overlaid on the defaults, under the lock held by the caller.
  Read read_file(BoosterConfig& out, std::string& error) const;
  void log_load_error(const std::string& error);
  void log_save_error(const std::string& error) const;

  const std::filesystem::path file_;
  const Engine engine_;
  const BoosterConfig defaults_;
  platform::ProcessLocks& locks_;

  mutable std::mutex config_lock;  // guards the members below and this program's file access
  BoosterConfig config_;
  std::vector<Change> unsaved_;  // changes held in memory that no write has taken yet
  bool load_failed_ = false;
};

// Counts one boost in the record's statistics: one more boost, the memory it freed (a whole
// number stays whole until memory is measured), the game once in games_detected.
void add_boost_to_stats(BoosterConfig& config, const std::string& game, double freed_mb,
                        bool measured);

// The path of the configuration in a data folder: both programs use the same rule.
[[nodiscard]] std::filesystem::path get_config_path(const std::filesystem::path& data_dir);

}  // namespace booster
