#pragma once

#include <optional>
#include <string>

#include "platform/sim/tools/commands.h"

namespace sim {

// The PowerShell scripts of the app-package removals and re-registrations; absent for another
// script.
[[nodiscard]] std::optional<Execution> run_package_script(const Session& session,
                                                          const std::string& script);

// Programs that live outside System32 and exist only where their file is.
[[nodiscard]] Execution run_winget(const Session& session, const Invocation& invocation);
[[nodiscard]] Execution run_onedrive_setup(const Session& session, const Invocation& invocation);

// Where OneDrive installs itself for the signed-in user.
inline constexpr std::string_view kOneDriveExe =
    R"(C:\Users\gamer\AppData\Local\Microsoft\OneDrive\OneDrive.exe)";
inline constexpr std::string_view kUserRunKey = R"(Software\Microsoft\Windows\CurrentVersion\Run)";

// Registers a package for the signed-in user, as its repository key.
void register_user_package(const Session& session, const std::string& full_name);
// Installs OneDrive for the signed-in user: the program, its start entry and its process.
void install_onedrive(const Session& session);

}  // namespace sim
