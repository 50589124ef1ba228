// Game Mode, fullscreen optimisations, Game Bar, background apps, game scheduling, visual
// effects, transparency, animations and hardware acceleration.
#include <array>

#include "optimizers/optimizer.h"
#include "optimizers/registry_tweak.h"
#include "utils/logging.h"

namespace optimizers {
namespace {

using platform::RegType;

constexpr const char* kGameBar = R"(SOFTWARE\Microsoft\GameBar)";
constexpr const char* kGameConfigStore = R"(System\GameConfigStore)";
constexpr const char* kGameDvr = R"(SOFTWARE\Microsoft\Windows\CurrentVersion\GameDVR)";
constexpr const char* kPresenceWriter =
    R"(SOFTWARE\Microsoft\WindowsRuntime\ActivatableClassId\Windows.Gaming.GameBar.PresenceServer.Internal.PresenceWriter)";
constexpr const char* kGameDvrPolicy = R"(SOFTWARE\Policies\Microsoft\Windows\GameDVR)";
constexpr const char* kExplorerPolicy =
    R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Policies\Explorer)";
constexpr const char* kQuietHours = R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Quiet Hours)";
constexpr const char* kFocusAssist = R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Focus Assist)";
constexpr const char* kBackgroundAccess =
    R"(Software\Microsoft\Windows\CurrentVersion\BackgroundAccessApplications)";
constexpr const char* kGamesTask =
    R"(SOFTWARE\Microsoft\Windows NT\CurrentVersion\Multimedia\SystemProfile\Tasks\Games)";
constexpr const char* kVisualEffects =
    R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\VisualEffects)";
constexpr const char* kDesktop = R"(Control Panel\Desktop)";
constexpr const char* kPersonalize =
    R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Themes\Personalize)";
constexpr const char* kDwm = R"(SOFTWARE\Microsoft\Windows\DWM)";
constexpr const char* kWindowMetrics = R"(Control Panel\Desktop\WindowMetrics)";
constexpr const char* kExplorerAdvanced =
    R"(Software\Microsoft\Windows\CurrentVersion\Explorer\Advanced)";
constexpr const char* kAvalon = R"(SOFTWARE\Microsoft\Avalon.Graphics)";

TweakWrite dword(Hive hive, const char* path, const char* name, std::int64_t apply,
                 std::int64_t restore) {
  return {hive, path, name, RegType::dword, apply, restore};
}
TweakWrite dword(Hive hive, const char* path, const char* name, std::int64_t apply, OnRestore on) {
  return {hive, path, name, RegType::dword, apply, {}, on};
}
TweakWrite text(Hive hive, const char* path, const char* name, const char* apply,
                const char* restore) {
  return {hive, path, name, RegType::sz, std::string(apply), std::string(restore)};
}

const auto kGameMode = std::to_array<TweakWrite>({
    dword(HKCU, kGameBar, "AllowAutoGameMode", 1, 0),
    dword(HKCU, kGameBar, "AutoGameModeEnabled", 1, 0),
    dword(HKCU, kGameBar, "GameModeEnabled", 1, 0),
});

const auto kFullscreen = std::to_array<TweakWrite>({
    dword(HKCU, kGameConfigStore, "GameDVR_FSEBehaviorMode", 2, 0),
    dword(HKCU, kGameConfigStore, "GameDVR_HonorUserFSEBehaviorMode", 1, 0),
    dword(HKCU, kGameConfigStore, "GameDVR_DXGIHonorFSEWindowsCompatible", 1, OnRestore::leave),
    dword(HKCU, kGameConfigStore, "GameDVR_EFSEFeatureFlags", 0, OnRestore::leave),
});

const auto kGameBarWrites = std::to_array<TweakWrite>({
    dword(HKCU, kGameDvr, "AppCaptureEnabled", 0, 1),
    dword(HKCU, kGameDvr, "GameDVR_Enabled", 0, 1),
    dword(HKCU, kGameBar, "UseNexusForGameBarEnabled", 0, OnRestore::leave),
});

const auto kPresenceWriterWrites = std::to_array<TweakWrite>({
    dword(HKLM, R"(SYSTEM\CurrentControlSet\Services\GameInputSvc)", "Start", 4, 3),
    dword(HKLM, kPresenceWriter, "ActivationType", 0, OnRestore::leave),
    dword(HKLM, kGameDvrPolicy, "AllowGameDVR", 0, OnRestore::remove),
    dword(HKLM, kExplorerPolicy, "NoGameBar", 1, OnRestore::remove),
});

const auto kFocusAssistWrites = std::to_array<TweakWrite>({
    dword(HKCU, R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Notifications\Settings)",
          "NOC_GLOBAL_SETTING_TOASTS_ENABLED", 0, 1),
    dword(HKCU, kGameDvr, "GameDVR_FSEBehaviorMode", 2, OnRestore::leave),
    dword(HKCU, kGameDvr, "GameDVR_HonorUserFSEBehaviorMode", 1, OnRestore::leave),
    dword(HKCU, kGameDvr, "GameDVR_FSEBehavior", 2, OnRestore::leave),
    dword(HKCU, kFocusAssist, "FocusAssistEnabled", 1, 0),
    dword(HKCU, kFocusAssist, "EnableQuietHours", 1, OnRestore::leave),
    dword(HKCU, kQuietHours, "Enabled", 1, 0),
});

const auto kBackgroundApps = std::to_array<TweakWrite>({
    dword(HKCU, kBackgroundAccess, "GlobalUserDisabled", 1, 0),
    dword(HKCU, R"(Software\Microsoft\Windows\CurrentVersion\Search)", "BackgroundAppGlobalToggle",
          0, 1),
});

const auto kCpuPriority = std::to_array<TweakWrite>({
    dword(HKLM, kGamesTask, "GPU Priority", 8, 2),
    dword(HKLM, kGamesTask, "Priority", 6, 2),
    text(HKLM, kGamesTask, "Scheduling Category", "High", "Medium"),
    text(HKLM, kGamesTask, "SFIO Priority", "High", "Normal"),
});

const std::vector<std::uint8_t> kPreferencesOptimized = {0x90, 0x12, 0x03, 0x80,
                                                         0x10, 0x00, 0x00, 0x00};
const std::vector<std::uint8_t> kPreferencesDefault = {0x9E, 0x3E, 0x07, 0x80,
                                                       0x12, 0x00, 0x00, 0x00};

const auto kVisualEffectsWrites = std::to_array<TweakWrite>({
    dword(HKCU, kVisualEffects, "VisualFXSetting", 3, 0),
    {HKCU, kDesktop, "UserPreferencesMask", RegType::binary, kPreferencesOptimized,
     kPreferencesDefault},
    text(HKCU, kDesktop, "FontSmoothing", "2", "2"),
    dword(HKCU, kDesktop, "FontSmoothingType", 2, 2),
});

const auto kTransparency = std::to_array<TweakWrite>({
    dword(HKCU, kPersonalize, "EnableTransparency", 0, 1),
    dword(HKCU, kDwm, "ColorizationOpaqueBlend", 1, OnRestore::leave),
    dword(HKCU, kDwm, "EnableAeroPeek", 0, OnRestore::leave),
});

const auto kAnimations = std::to_array<TweakWrite>({
    text(HKCU, kWindowMetrics, "MinAnimate", "0", "1"),
    dword(HKCU, kExplorerAdvanced, "TaskbarAnimations", 0, 1),
    text(HKCU, kDesktop, "MenuShowDelay", "0", "400"),
});

const auto kHardwareAcceleration = std::to_array<TweakWrite>({
    dword(HKCU, kAvalon, "DisableHWAcceleration", 0, 1),
});

}  // namespace

bool Torvane::_enable_game_mode() {
  const bool ok = write_tweak(*this, kGameMode, Direction::apply);
  if (!ok) logger()->error("Failed to enable game mode");
  return ok;
}
bool Torvane::_disable_game_mode() { return write_tweak(*this, kGameMode, Direction::restore); }
bool Torvane::_is_game_mode_enabled() {
  return _read_dword(HKCU, kGameBar, "AutoGameModeEnabled", 0) == 1;
}

bool Torvane::_disable_fullscreen_optimizations() {
  return write_tweak(*this, kFullscreen, Direction::apply);
}
bool Torvane::_restore_fullscreen_optimizations() {
  return write_tweak(*this, kFullscreen, Direction::restore);
}
bool Torvane::_is_fullscreen_optimizations_disabled() {
  return _read_dword(HKCU, kGameConfigStore, "GameDVR_FSEBehaviorMode", 0) == 2;
}

bool Torvane::_disable_game_bar() { return write_tweak(*this, kGameBarWrites, Direction::apply); }
bool Torvane::_restore_game_bar() { return write_tweak(*this, kGameBarWrites, Direction::restore); }
bool Torvane::_is_game_bar_disabled() {
  return _read_dword(HKCU, kGameDvr, "AppCaptureEnabled", 1) == 0;
}

bool Torvane::_disable_gamebar_presence_writer() {
  (void)write_tweak(*this, kPresenceWriterWrites, Direction::apply);
  logger()->info("GameBar Presence Writer disabled");
  return true;
}
bool Torvane::_restore_gamebar_presence_writer() {
  (void)write_tweak(*this, kPresenceWriterWrites, Direction::restore);
  logger()->info("GameBar Presence Writer restored");
  return true;
}
bool Torvane::_is_gamebar_presence_writer_disabled() {
  return _read_dword(HKLM, kGameDvrPolicy, "AllowGameDVR", 1) == 0;
}

bool Torvane::_enable_focus_assist_gaming() {
  (void)write_tweak(*this, kFocusAssistWrites, Direction::apply);
  logger()->info("Focus Assist Gaming mode enabled");
  return true;
}
bool Torvane::_restore_focus_assist() {
  (void)write_tweak(*this, kFocusAssistWrites, Direction::restore);
  logger()->info("Focus Assist restored to defaults");
  return true;
}
bool Torvane::_is_focus_assist_gaming_enabled() {
  return _read_dword(HKCU, kQuietHours, "Enabled", 0) == 1;
}

bool Torvane::_disable_background_apps() {
  const bool ok = write_tweak(*this, kBackgroundApps, Direction::apply);
  if (ok) logger()->info("Background apps disabled");
  return ok;
}
bool Torvane::_restore_background_apps() {
  const bool ok = write_tweak(*this, kBackgroundApps, Direction::restore);
  if (ok) logger()->info("Background apps restored");
  return ok;
}
bool Torvane::_is_background_apps_disabled() {
  return _read_dword(HKCU, kBackgroundAccess, "GlobalUserDisabled", 0) == 1;
}

bool Torvane::_optimize_cpu_priority() {
  return write_tweak(*this, kCpuPriority, Direction::apply);
}
bool Torvane::_restore_cpu_priority() {
  return write_tweak(*this, kCpuPriority, Direction::restore);
}
bool Torvane::_is_cpu_priority_optimized() {
  return _read_dword(HKLM, kGamesTask, "Priority", 2) == 6;
}

bool Torvane::_optimize_visual_effects() {
  return write_tweak(*this, kVisualEffectsWrites, Direction::apply);
}
bool Torvane::_restore_visual_effects() {
  return write_tweak(*this, kVisualEffectsWrites, Direction::restore);
}
bool Torvane::_is_visual_effects_optimized() {
  const auto setting = _read_dword(HKCU, kVisualEffects, "VisualFXSetting", 0);
  return setting == 2 || setting == 3;
}

bool Torvane::_disable_transparency() {
  return write_tweak(*this, kTransparency, Direction::apply);
}
bool Torvane::_restore_transparency() {
  return write_tweak(*this, kTransparency, Direction::restore);
}
bool Torvane::_is_transparency_disabled() {
  return _read_dword(HKCU, kPersonalize, "EnableTransparency", 1) == 0;
}

bool Torvane::_disable_animations() { return write_tweak(*this, kAnimations, Direction::apply); }
bool Torvane::_restore_animations() { return write_tweak(*this, kAnimations, Direction::restore); }
bool Torvane::_is_animations_disabled() {
  return _read_text(HKCU, kWindowMetrics, "MinAnimate", "1") == "0" &&
         _read_dword(HKCU, kExplorerAdvanced, "TaskbarAnimations", 1) == 0;
}

bool Torvane::_enable_hardware_acceleration() {
  return write_tweak(*this, kHardwareAcceleration, Direction::apply);
}
bool Torvane::_disable_hardware_acceleration() {
  return write_tweak(*this, kHardwareAcceleration, Direction::restore);
}
bool Torvane::_is_hwaccel_enabled() {
  return _read_dword_or_absent(HKCU, kAvalon, "DisableHWAcceleration", 0) == 0u;
}

}  // namespace optimizers
