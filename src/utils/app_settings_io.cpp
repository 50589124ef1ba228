#include "utils/app_settings_io.h"

#include <array>
#include <ctime>
#include <utility>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "utils/json_io.h"
#include "utils/logging.h"

namespace utils {
namespace {

struct PrimaryLanguage {
  std::uint16_t primary_id;
  std::string_view code;
};

constexpr std::array<PrimaryLanguage, 15> kPrimaryLanguages = {{
    {0x09, "en"},
    {0x0A, "es"},
    {0x07, "de"},
    {0x0C, "fr"},
    {0x16, "pt"},
    {0x10, "it"},
    {0x19, "ru"},
    {0x04, "zh"},
    {0x11, "ja"},
    {0x12, "ko"},
    {0x1D, "sv"},
    {0x15, "pl"},
    {0x1F, "tr"},
    {0x13, "nl"},
    {0x01, "ar"},
}};

constexpr std::uint16_t kPrimaryLanguageMask = 0x3FF;

std::shared_ptr<spdlog::logger> logger() { return get_logger("app_settings_io"); }

void keep_bad_file(const std::filesystem::path& settings_file) {
  auto bad = settings_file;
  bad += kBadSettingsSuffix;
  std::error_code ec;
  std::filesystem::copy_file(settings_file, bad, std::filesystem::copy_options::overwrite_existing,
                             ec);
  if (ec) {
    logger()->warn("Could not keep the unreadable settings file as {}: {}", bad.string(),
                   ec.message());
  } else {
    logger()->warn("Kept the unreadable settings file as {}", bad.string());
  }
}

AppSettings detected_only(platform::SystemInfo& system) {
  const auto detected = detect_system_language(system);
  logger()->info("No saved language found, detected system language: {}", detected);
  AppSettings settings = AppSettings::object();
  settings["language"] = detected;
  return settings;
}

}  // namespace

std::optional<std::string_view> language_for_langid(std::uint16_t langid) {
  const auto primary = static_cast<std::uint16_t>(langid & kPrimaryLanguageMask);
  for (const auto& entry : kPrimaryLanguages) {
    if (entry.primary_id == primary) return entry.code;
  }
  return std::nullopt;
}

std::string detect_system_language(platform::SystemInfo& system) {
  const auto langid = system.user_default_ui_language();
  const auto code = langid ? language_for_langid(*langid) : std::nullopt;
  if (!code) {
    logger()->info("Language detection failed, defaulting to English");
    return "en";
  }
  logger()->info("System language '{}' is available, using it as default", *code);
  return std::string(*code);
}

AppSettings load_app_settings(const std::filesystem::path& settings_file,
                              platform::SystemInfo& system) {
  auto file = read_json_file(settings_file);
  if (file.status == JsonFile::Status::ok && !file.value.is_object()) {
    file.status = JsonFile::Status::malformed;
    file.error = fmt::format("expected a JSON object, found {}", file.value.type_name());
  }
  if (file.status == JsonFile::Status::missing) return detected_only(system);
  if (file.status != JsonFile::Status::ok) {
    logger()->warn("Could not load app settings: {}", file.error);
    keep_bad_file(settings_file);
    return detected_only(system);
  }
  if (json_string(file.value, "language") == "auto") {
    const auto detected = detect_system_language(system);
    file.value["language"] = detected;
    logger()->info("Language set to 'auto', detected system language: {}", detected);
  }
  return std::move(file.value);
}

bool save_app_settings(const AppSettings& settings, const std::filesystem::path& settings_file) {
  std::string error;
  if (write_json_file(settings_file, settings, &error)) return true;
  logger()->error("Could not save app settings: {}", error);
  return false;
}

std::string settings_language(const AppSettings& settings) {
  return json_string(settings, "language").value_or("en");
}

std::string settings_datetime(std::chrono::system_clock::time_point time) {
  const auto seconds = std::chrono::floor<std::chrono::seconds>(time);
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(time - seconds).count();
  const std::tm local = fmt::localtime(std::chrono::system_clock::to_time_t(seconds));
  auto text = fmt::format("{:%Y-%m-%dT%H:%M:%S}", local);
  if (micros != 0) text += fmt::format(".{:06}", micros);
  return text;
}

SettingsStore::SettingsStore(std::filesystem::path settings_file, AppSettings loaded)
    : settings_file_(std::move(settings_file)), app_settings(std::move(loaded)) {}

AppSettings SettingsStore::snapshot() const {
  std::lock_guard guard(settings_lock);
  return app_settings;
}

std::optional<bool> SettingsStore::get_bool(std::string_view key) const {
  std::lock_guard guard(settings_lock);
  return json_bool(app_settings, key);
}

std::optional<std::string> SettingsStore::get_string(std::string_view key) const {
  std::lock_guard guard(settings_lock);
  return json_string(app_settings, key);
}

std::optional<double> SettingsStore::get_number(std::string_view key) const {
  std::lock_guard guard(settings_lock);
  return json_number(app_settings, key);
}

std::string SettingsStore::language() const {
  std::lock_guard guard(settings_lock);
  return settings_language(app_settings);
}

bool SettingsStore::update(const std::function<void(AppSettings&)>& change) {
  std::lock_guard guard(settings_lock);
  change(app_settings);
  return save_app_settings(app_settings, settings_file_);
}

bool SettingsStore::save() const {
  std::lock_guard guard(settings_lock);
  return save_app_settings(app_settings, settings_file_);
}

}  // namespace utils
