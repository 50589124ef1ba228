#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/system_info.h"

namespace utils {

// The settings record: the JSON object of app_settings.json, keys in file order, unknown keys
// kept.
using AppSettings = nlohmann::ordered_json;

inline constexpr std::string_view kSettingsFileName = "app_settings.json";
// Where an unreadable settings file is kept before the next save replaces it.
inline constexpr std::string_view kBadSettingsSuffix = ".bad";

// The language code of a Windows interface language identifier (its primary language, the low
// ten bits); absent when the table has none.
[[nodiscard]] std::optional<std::string_view> language_for_langid(std::uint16_t langid);

// The user's interface language as one of the 15 codes; "en" when it cannot be told or has no
// texts.
[[nodiscard]] std::string detect_system_language(platform::SystemInfo& system);

// The record of `settings_file`. A "language" of "auto" is replaced in memory by the detected
// language. A missing, unreadable or malformed file, or one that is not a JSON object, gives a
// record holding only the detected language; an unreadable one is first copied beside it with
// kBadSettingsSuffix. Never throws.
[[nodiscard]] AppSettings load_app_settings(const std::filesystem::path& settings_file,
                                            platform::SystemInfo& system);

// Replaces the file with the whole record; a failure is logged and answered false.
bool save_app_settings(const AppSettings& settings, const std::filesystem::path& settings_file);

// The record's language, "en" when it has none (or not as text).
[[nodiscard]] std::string settings_language(const AppSettings& settings);

// Local date and time as the settings keep it: YYYY-MM-DDTHH:MM:SS, then "." and six digits of
// microseconds unless they are zero.
[[nodiscard]] std::string settings_datetime(std::chrono::system_clock::time_point time);

// The one shared settings record with its file. Every read and every change-and-save takes
// settings_lock.
class SettingsStore {
 public:
  SettingsStore(std::filesystem::path settings_file, AppSettings loaded);

  [[nodiscard]] AppSettings snapshot() const;
  [[nodiscard]] std::optional<bool> get_bool(std::string_view key) const;
  [[nodiscard]] std::optional<std::string> get_string(std::string_view key) const;
  [[nodiscard]] std::optional<double> get_number(std::string_view key) const;
  [[nodiscard]] std::string language() const;

  // Applies `change` to the record and saves the whole record, both under settings_lock;
  // `change` only edits the record. Answers whether the save succeeded; the change stays in
  // memory either way.
  bool update(const std::function<void(AppSettings&)>& change);
  // Saves the record as it is (at closing).
  bool save() const;

  [[nodiscard]] const std::filesystem::path& file() const noexcept { return settings_file_; }

 private:
  const std::filesystem::path settings_file_;
  mutable std::mutex settings_lock;  // guards app_settings and the writes of its file
  AppSettings app_settings;
};

}  // namespace utils
