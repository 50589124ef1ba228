#include "utils/hardware_info.h"

#include <chrono>
#include <cmath>
#include <string_view>
#include <vector>

#include "utils/windows_version.h"

namespace utils {
namespace {

constexpr std::string_view kUnknown = "Unknown";
constexpr auto kNvidiaSmiTimeout = std::chrono::seconds(2);

std::string trimmed(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n\v\f";
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(kBlanks) - first + 1));
}

std::optional<std::string> first_wmi_name(platform::Wmi& wmi, std::string_view wmi_class,
                                          bool skip_empty) {
  const auto names = wmi.instance_names(wmi_class);
  if (!names) return std::nullopt;
  for (const std::string& name : *names) {
    std::string clean = trimmed(name);
    if (!skip_empty || !clean.empty()) return clean;
  }
  return std::nullopt;
}

}  // namespace

nlohmann::ordered_json to_json(const HardwareSummary& summary) {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  object["cpu"] = summary.cpu;
  object["gpu"] = summary.gpu;
  object["ram_total_mb"] = summary.ram_total_mb;
  object["windows_version"] = summary.windows_version;
  object["windows_build"] = summary.windows_build;
  return object;
}

std::string _get_cpu_name(platform::Windows& windows) {
  if (auto name = first_wmi_name(windows.wmi(), "Win32_Processor", false)) return *name;
  std::string description =
      trimmed(windows.system().environment("PROCESSOR_IDENTIFIER").value_or(""));
  return description.empty() ? std::string(kUnknown) : description;
}

std::optional<std::string> _get_gpu_name(platform::Windows& windows, std::string* error) {
  const auto run = windows.processes().run(
      {"nvidia-smi", "--query-gpu=name", "--format=csv,noheader,nounits"},
      std::chrono::duration_cast<std::chrono::milliseconds>(kNvidiaSmiTimeout));
  if (run) {
    if (run.output->exit_code == 0) {
      const std::string_view out = run.output->out;
      std::string line = trimmed(out.substr(0, out.find('\n')));
      if (!trimmed(out).empty()) return line;
    }
  } else if (run.error == platform::RunError::start_failed) {
    if (error) *error = "nvidia-smi could not be started: " + run.message;
    return std::nullopt;
  }
  if (auto name = first_wmi_name(windows.wmi(), "Win32_VideoController", true)) return *name;
  return std::string(kUnknown);
}

double ram_total_mb(std::uint64_t bytes) {
  // Dividing by a power of two is exact, so the default rounding mode rounds the exact value
  // half to even.
  return std::nearbyint(static_cast<double>(bytes) / 1048576.0);
}

std::optional<HardwareSummary> get_hardware_summary(platform::Windows& windows,
                                                    std::string* error) {
  HardwareSummary summary;
  summary.cpu = _get_cpu_name(windows);
  auto gpu = _get_gpu_name(windows, error);
  if (!gpu) return std::nullopt;
  summary.gpu = std::move(*gpu);
  summary.ram_total_mb = ram_total_mb(windows.system().total_physical_memory().value_or(0));
  if (const auto numbers = windows.system().windows_version()) {
    const WindowsInfo info = make_windows_info(numbers);
    summary.windows_version = info.display_name;
    summary.windows_build = info.build;
  } else {
    summary.windows_version = std::string(kUnknown);
  }
  return summary;
}

}  // namespace utils
