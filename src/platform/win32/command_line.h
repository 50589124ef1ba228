#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace win32 {

// The command line whose parse by the Microsoft C runtime (and CommandLineToArgvW) gives back
// `args` unchanged.
[[nodiscard]] std::wstring quote_command_line(const std::vector<std::wstring>& args);

// The file to start for `program`: a bare name is a system tool in `windows_dir`\System32
// (".exe" added when missing; powershell in its WindowsPowerShell folder) and is never looked
// up on PATH; a name with a directory part is used as given.
[[nodiscard]] std::wstring resolve_program(std::wstring_view program,
                                           std::wstring_view windows_dir);
// The same against the running Windows folder.
[[nodiscard]] std::wstring resolve_program(std::wstring_view program);

}  // namespace win32
