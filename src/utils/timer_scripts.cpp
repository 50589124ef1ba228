/*
 * Builds three texts in memory: a PowerShell logon script, the VBScript launcher that starts such
 * a script, and a PowerShell script that times sleeps. The PowerShell ones are arrays of lines
 * whose named placeholders are filled by plain text replacement, so the braces of the scripts need
 * no escaping. Each builder also settles the encoding and line ends of its result, so a caller
 * that saves one has to write the bytes unchanged, in binary mode.
 */
#include "utils/timer_scripts.h"

#include <array>
#include <vector>

#include <fmt/format.h>

#include "utils/encoding.h"
#include "utils/numbers.h"
#include "utils/timer_resolution.h"

namespace utils {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// {ms}, {units} and {log} are filled in; every other brace stands as written.
constexpr auto kPersistenceLines = std::to_array<std::string_view>({
    "# Timer Resolution Setter - Torvane",
    "# Sets timer resolution to {ms}ms using NtSetTimerResolution",
    "",
    "$logFile = {log}",
    "function Write-Log($msg) {",
    "    $ts = Get-Date -Format \"yyyy-MM-dd HH:mm:ss\"",
    "    \"$ts - $msg\" | Out-File -Append -FilePath $logFile -Encoding utf8",
    "}",
    "",
    "Write-Log \"Script started (PID: $PID)\"",
    "",
    "# Retry Add-Type up to 3 times (at logon .NET may not be ready yet)",
    "$loaded = $false",
    "for ($attempt = 1; $attempt -le 3; $attempt++) {",
    "    try {",
    "        Add-Type @\"",
    "using System;",
    "using System.Runtime.InteropServices;",
    "",
    "public class NtDll {",
    "    [DllImport(\"ntdll.dll\", SetLastError = true)]",
    "    public static extern int NtSetTimerResolution(uint DesiredResolution, bool SetResolution, "
    "out uint CurrentResolution);",
    "}",
    "\"@",
    "        $loaded = $true",
    "        Write-Log \"Add-Type loaded on attempt $attempt\"",
    "        break",
    "    } catch {",
    "        Write-Log \"Add-Type attempt $attempt failed: $_\"",
    "        Start-Sleep -Seconds 5",
    "    }",
    "}",
    "",
    "if (-not $loaded) {",
    "    Write-Log \"FATAL: Could not load NtDll type after 3 attempts\"",
    "    exit 1",
    "}",
    "",
    "$desiredResolution = {units}",
    "$currentResolution = 0",
    "",
    "# Set the timer resolution",
    "$status = [NtDll]::NtSetTimerResolution($desiredResolution, $true, [ref]$currentResolution)",
    "Write-Log \"NtSetTimerResolution({units}) returned status=$status, "
    "current=$currentResolution\"",
    "",
    "if ($status -eq 0) {",
    "    Write-Log \"Timer resolution set to {ms}ms - entering maintenance loop\"",
    "    # Keep process running to maintain resolution",
    "    while ($true) {",
    "        Start-Sleep -Seconds 60",
    "        # Re-apply periodically in case something changes it",
    "        [NtDll]::NtSetTimerResolution($desiredResolution, $true, [ref]$currentResolution) | "
    "Out-Null",
    "    }",
    "} else {",
    "    Write-Log \"FATAL: NtSetTimerResolution failed with status $status\"",
    "    exit 1",
    "}",
});

constexpr auto kMeasureLines = std::to_array<std::string_view>({
    "",
    "# Set high priority for accurate measurements",
    "$process = [System.Diagnostics.Process]::GetCurrentProcess()",
    "$process.PriorityClass = [System.Diagnostics.ProcessPriorityClass]::High",
    "",
    "$sw = [System.Diagnostics.Stopwatch]::new()",
    "$results = @()",
    "",
    "# Warm up (without measuring)",
    "for ($i = 0; $i -lt 5; $i++) {",
    "    [System.Threading.Thread]::Sleep({sleep_ms})",
    "}",
    "",
    "# Take extra samples; the caller throws the first ones away",
    "for ($i = 0; $i -lt {total}; $i++) {",
    "    $sw.Restart()",
    "    [System.Threading.Thread]::Sleep({sleep_ms})",
    "    $sw.Stop()",
    "    $results += $sw.Elapsed.TotalMilliseconds",
    "}",
    "",
    "$results | ForEach-Object { $_.ToString(\"F4\") }",
});

// Every occurrence of `from` in `text` replaced by `to`.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
  // The search goes on behind the inserted text, so a replacement that contains `from` is not
  // matched again. Doubling the quote in a'b finds it at 1, writes two and resumes at 3; resuming
  // at 1 would never end. `from` must not be empty, as an empty one is found everywhere.
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// PowerShell writes a quote inside such a literal as two: a'b becomes 'a''b'.
std::string single_quoted(std::string_view text) {
  return "'" + replaced(std::string(text), "'", "''") + "'";
}

}  // namespace

// For 0.5 the script names 0.5ms in its texts and passes 5000 units to the call. The log path is
// filled in last, so a path that happens to contain {ms} or {units} keeps those characters.
std::string persistence_script(double resolution_ms, std::string_view log_path) {
  const std::string ms = shortest_decimal(resolution_ms);
  const std::string units = std::to_string(units_of(resolution_ms));
  const std::string log = single_quoted(replaced(std::string(log_path), "\\", "/"));
  std::string script(kUtf8Bom);
  // An array entry is one script line, and its indentation reaches PowerShell: the "@ that closes
  // the C# here-string must stay at the very start of its line.
  for (const std::string_view line : kPersistenceLines) {
    std::string text = replaced(std::string(line), "{ms}", ms);
    text = replaced(std::move(text), "{units}", units);
    script += replaced(std::move(text), "{log}", log) + "\r\n";
  }
  return script;
}

// A doubled quote inside a VBScript string stands for one, so the command that runs ends in -File
// "path" and a path with spaces stays one argument. The 0 hides the window and False lets the
// launcher end without waiting for the script, which loops for good.
std::string startup_launcher(std::string_view ps1_path) {
  const std::string text = fmt::format(
      "Set objShell = CreateObject(\"WScript.Shell\")\r\n"
      "objShell.Run \"powershell.exe -ExecutionPolicy Bypass -WindowStyle Hidden -NoProfile "
      "-File \"\"{}\"\"\", 0, False\r\n",
      ps1_path);
  const std::vector<std::uint8_t> utf16 = utf8_to_utf16le(text);
  // U+FEFF in little-endian order. The text behind it holds zero bytes (S is 53 00), so the result
  // must be handled by its size, not as a C string.
  std::string bytes = "\xFF\xFE";
  bytes.append(utf16.begin(), utf16.end());
  return bytes;
}

// With `total` 8 the script prints eight lines, one time in ms each. The lines are plain ASCII, so
// no byte-order mark is needed.
std::string sleep_measure_script(int sleep_ms, int total) {
  std::string script;
  for (std::size_t i = 0; i < kMeasureLines.size(); ++i) {
    if (i > 0) script += "\n";
    script +=
        replaced(replaced(std::string(kMeasureLines[i]), "{sleep_ms}", std::to_string(sleep_ms)),
                 "{total}", std::to_string(total));
  }
  return script;
}

}  // namespace utils
