#include "platform/sim/powershell/powershell_timer.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <regex>
#include <string_view>

#include <fmt/format.h>

#include "platform/sim/sim_timer.h"
#include "platform/sim/tools/tool_language.h"

namespace sim {
namespace {

// The script; its numbers are the sleep in ms (twice) and the sample count.
constexpr std::array<std::string_view, 22> kMeasureLines = {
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
    "    [System.Threading.Thread]::Sleep(\x01)",
    "}",
    "",
    "#\x02",
    "for ($i = 0; $i -lt \x01; $i++) {",
    "    $sw.Restart()",
    "    [System.Threading.Thread]::Sleep(\x01)",
    "    $sw.Stop()",
    "    $results += $sw.Elapsed.TotalMilliseconds",
    "}",
    "",
    "$results | ForEach-Object { $_.ToString(\"F4\") }",
};
constexpr int kWarmUps = 5;

constexpr char kNumber = '\x01';
constexpr char kComment = '\x02';

// The lines as a pattern: kNumber is a number, kComment any comment text, the rest as written.
const std::regex& measure_pattern() {
  static const std::regex pattern = [] {
    std::string text;
    for (std::size_t i = 0; i < kMeasureLines.size(); ++i) {
      if (i > 0) text += R"(\r?\n)";
      for (const char c : kMeasureLines[i]) {
        if (c == kNumber) {
          text += R"((\d+))";
        } else if (c == kComment) {
          text += R"([^\r\n]*)";
        } else {
          if (std::string_view(R"(\^$.|?*+()[]{}/)").find(c) != std::string_view::npos) {
            text.push_back('\\');
          }
          text.push_back(c);
        }
      }
    }
    return std::regex(text);
  }();
  return pattern;
}

}  // namespace

std::optional<Execution> run_timer_script(const Session& session, const std::string& script) {
  std::smatch match;
  if (!std::regex_match(script, match, measure_pattern())) return std::nullopt;
  if (match[1].str() != match[3].str()) return std::nullopt;
  const auto sleep_ms = static_cast<std::uint32_t>(std::stoul(match[1].str()));
  const int total = std::stoi(match[2].str());
  // A new PowerShell process has made no request of its own.
  const auto sleep = session.parts.timer.sleep_duration(session.parts.new_pid(), sleep_ms,
                                                        global_timer_requests(session.parts.store));
  const auto language = display_language(session);
  const bool decimal_comma = language == ToolLanguage::spanish ||
                             language == ToolLanguage::german || language == ToolLanguage::french;
  std::string sample =
      fmt::format("{:.4f}", std::chrono::duration<double, std::milli>(sleep).count());
  if (decimal_comma) std::replace(sample.begin(), sample.end(), '.', ',');
  Execution execution;
  for (int i = 0; i < total; ++i) execution.output.out += sample + "\r\n";
  execution.duration = sleep * (kWarmUps + total);
  return execution;
}

}  // namespace sim
