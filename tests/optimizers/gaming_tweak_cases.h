/*
 * Supplies one shared table of gaming and desktop tweaks with the registry values expected once
 * each has been undone. A test walks the rows and compares every listed value with the registry
 * after running the restorer for the row's key. The rows are plain data and call nothing, so a
 * change in what a restorer writes has to be repeated here.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/registry.h"

namespace test_support {

using platform::Hive;
using platform::RegValue;

// One registry value to check after a restore. The hive is kept apart from the path, so the path
// must not repeat it. A value that should be gone is listed with nothing in place of its data,
// which differs from a stored 0.
struct Kept {
  Hive hive;
  std::string path;
  std::string name;
  std::optional<RegValue> value;  // absent: the restorer deleted it
};

struct TweakCase {
  std::string key;
  // Among the rows below this holds for quick_hwaccel alone.
  bool stock_in_force;
  // Rows with this flag list values under local_machine only, the others under current_user only,
  // so flag and hives have to be changed together.
  bool machine_hive;
  std::vector<Kept> after_restore;
};

// Every gaming and desktop tweak: whether stock Windows has it in force, whether it writes
// the machine hive, and the values its restorer leaves or deletes.
inline const std::vector<TweakCase>& gaming_tweak_cases() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. As the function is inline, the source files that include it share this one table.
  static const std::vector<TweakCase> table = {
      {"quick_gamemode",
       false,
       false,
       {{Hive::current_user, R"(SOFTWARE\Microsoft\GameBar)", "AllowAutoGameMode",
         RegValue::dword(0)},
        {Hive::current_user, R"(SOFTWARE\Microsoft\GameBar)", "GameModeEnabled",
         RegValue::dword(0)}}},
      {"quick_fullscreen",
       false,
       false,
       {{Hive::current_user, R"(System\GameConfigStore)", "GameDVR_DXGIHonorFSEWindowsCompatible",
         RegValue::dword(1)},
        {Hive::current_user, R"(System\GameConfigStore)", "GameDVR_EFSEFeatureFlags",
         RegValue::dword(0)}}},
      {"quick_gamebar",
       false,
       false,
       {{Hive::current_user, R"(SOFTWARE\Microsoft\GameBar)", "UseNexusForGameBarEnabled",
         RegValue::dword(0)}}},
      {"gaming_presence_writer",
       false,
       true,
       {{Hive::local_machine, R"(SYSTEM\CurrentControlSet\Services\GameInputSvc)", "Start",
         RegValue::dword(3)},
        {Hive::local_machine,
         R"(SOFTWARE\Microsoft\WindowsRuntime\ActivatableClassId\Windows.Gaming.GameBar.PresenceServer.Internal.PresenceWriter)",
         "ActivationType", RegValue::dword(0)},
        {Hive::local_machine, R"(SOFTWARE\Policies\Microsoft\Windows\GameDVR)", "AllowGameDVR",
         std::nullopt},
        {Hive::local_machine, R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Policies\Explorer)",
         "NoGameBar", std::nullopt}}},
      {"gaming_focus_assist",
       false,
       false,
       {{Hive::current_user, R"(SOFTWARE\Microsoft\Windows\CurrentVersion\GameDVR)",
         "GameDVR_FSEBehavior", RegValue::dword(2)},
        {Hive::current_user, R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Focus Assist)",
         "EnableQuietHours", RegValue::dword(1)}}},
      {"quick_background_apps",
       false,
       false,
       {{Hive::current_user, R"(Software\Microsoft\Windows\CurrentVersion\Search)",
         "BackgroundAppGlobalToggle", RegValue::dword(1)}}},
      {"quick_cpu_priority",
       false,
       true,
       {{Hive::local_machine,
         R"(SOFTWARE\Microsoft\Windows NT\CurrentVersion\Multimedia\SystemProfile\Tasks\Games)",
         "SFIO Priority", RegValue::sz("Normal")}}},
      {"quick_visual",
       false,
       false,
       {{Hive::current_user, R"(Control Panel\Desktop)", "UserPreferencesMask",
         RegValue::binary({0x9E, 0x3E, 0x07, 0x80, 0x12, 0x00, 0x00, 0x00})},
        {Hive::current_user, R"(Control Panel\Desktop)", "FontSmoothing", RegValue::sz("2")}}},
      {"quick_transparency",
       false,
       false,
       {{Hive::current_user, R"(SOFTWARE\Microsoft\Windows\DWM)", "EnableAeroPeek",
         RegValue::dword(0)}}},
      {"quick_animations",
       false,
       false,
       {{Hive::current_user, R"(Control Panel\Desktop)", "MenuShowDelay", RegValue::sz("400")}}},
      {"quick_hwaccel",
       true,
       false,
       {{Hive::current_user, R"(SOFTWARE\Microsoft\Avalon.Graphics)", "DisableHWAcceleration",
         RegValue::dword(1)}}},
  };
  return table;
}

}  // namespace test_support
