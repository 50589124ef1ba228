// The GPU figure of the live statistics: the kind of GPU, NVIDIA's tool and WMI's engine
// counters for AMD adapters.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "utils/encoding.h"
#include "utils/logging.h"
#include "utils/system_stats.h"

namespace utils {
namespace {

using std::chrono::milliseconds;

constexpr std::chrono::seconds kGpuCacheTtl{3};
constexpr milliseconds kNvidiaTimeout{1000};
constexpr std::string_view kDisplayAdapterClassKey =
    R"(SYSTEM\CurrentControlSet\Control\Class\{4d36e968-e325-11ce-bfc1-08002be10318})";
constexpr int kAdapterSubkeys = 10;
constexpr std::string_view kAmdWords[] = {"amd", "radeon", "ati"};

std::shared_ptr<spdlog::logger> logger() {
  static const auto instance = get_logger("scanner");
  return instance;
}

const std::vector<std::string> kNvidiaQuery = {"nvidia-smi", "--query-gpu=utilization.gpu",
                                               "--format=csv,noheader,nounits"};

// The words of a driver description: runs of letters and digits.
std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : ascii_lower(text)) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      word.push_back(c);
    } else if (!word.empty()) {
      words.push_back(std::exchange(word, {}));
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

bool names_amd_adapter(std::string_view driver_description) {
  const auto words = words_of(driver_description);
  return std::ranges::any_of(words, [](const std::string& word) {
    return std::ranges::find(kAmdWords, word) != std::end(kAmdWords);
  });
}

std::optional<double> number(std::string_view text) {
  text = trim(text);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// "pid_1234_luid_0x00000000_0x0000D1A6_phys_0_eng_0_engtype_3D": the adapter part
// ("luid_..._phys_0"); empty when the name has no such part.
std::string_view adapter_of(std::string_view name) {
  const auto begin = name.find("luid_");
  const auto end = name.find("_eng_", begin == std::string_view::npos ? 0 : begin);
  if (begin == std::string_view::npos || end == std::string_view::npos) return {};
  return name.substr(begin, end - begin);
}

bool is_3d_engine(std::string_view name) { return ascii_lower(name).ends_with("engtype_3d"); }

}  // namespace

// The use of the busiest adapter: the 3D engine instances of one adapter are the shares of the
// processes using it, so they are added up per adapter.
double busiest_3d_adapter(const std::vector<platform::GpuEngineCounter>& counters) {
  std::map<std::string, std::uint64_t, std::less<>> per_adapter;
  for (const auto& counter : counters) {
    if (!is_3d_engine(counter.name)) continue;
    per_adapter[ascii_lower(adapter_of(counter.name))] += counter.utilization_percentage;
  }
  std::uint64_t busiest = 0;
  for (const auto& [adapter, percent] : per_adapter) busiest = std::max(busiest, percent);
  return static_cast<double>(std::min<std::uint64_t>(busiest, 100));
}

GpuUsage::GpuUsage(platform::Windows& windows) : windows_(windows) {}

GpuUsage::~GpuUsage() {
  std::lock_guard guard(thread_lock_);
  if (query_thread_.joinable()) query_thread_.join();
}

GpuKind GpuUsage::_detect_gpu_type() {
  std::call_once(detected_, [this] { kind_ = detect(); });
  return kind_;
}

GpuKind GpuUsage::detect() {
  const auto outcome = windows_.processes().run(kNvidiaQuery, kNvidiaTimeout);
  if (outcome && outcome.output->exit_code == 0) {
    logger()->info("GPU detection: NVIDIA detected");
    return GpuKind::nvidia;
  }
  auto& registry = windows_.registry();
  for (int i = 0; i < kAdapterSubkeys; ++i) {
    const auto key = fmt::format("{}\\{:04}", kDisplayAdapterClassKey, i);
    const auto description = registry.read(platform::Hive::local_machine, key, "DriverDesc");
    const auto text = description.ok() ? description.value.as<std::string>() : std::nullopt;
    if (!text) break;
    if (names_amd_adapter(*text)) {
      logger()->info("GPU detection: AMD detected ({})", *text);
      return GpuKind::amd;
    }
  }
  logger()->info("GPU detection: No supported GPU found");
  return GpuKind::unsupported;
}

std::optional<double> GpuUsage::_get_gpu_usage() {
  const GpuKind kind = _detect_gpu_type();
  if (kind == GpuKind::unsupported) return std::nullopt;
  const auto now = windows_.clock().now();
  std::optional<double> cached;
  {
    std::lock_guard guard(cache_lock_);
    if (read_at_ && now - *read_at_ < kGpuCacheTtl) return value_;
    cached = value_;
  }
  if (kind == GpuKind::nvidia) {
    const auto value = read_nvidia_tool();
    if (!value) return cached;
    std::lock_guard guard(cache_lock_);
    value_ = value;
    read_at_ = now;
    return value_;
  }
  if (!query_pending_.exchange(true)) {
    std::lock_guard guard(thread_lock_);
    if (query_thread_.joinable()) query_thread_.join();  // the last query has ended
    query_thread_ = std::thread([this] { _query_amd_gpu_background(); });
  }
  return cached;
}

std::optional<double> GpuUsage::read_nvidia_tool() {
  const auto outcome = windows_.processes().run(kNvidiaQuery, kNvidiaTimeout);
  if (!outcome) {
    logger()->debug("nvidia-smi gave no answer: {}", outcome.message);
    return std::nullopt;
  }
  if (outcome.output->exit_code != 0) return std::nullopt;
  // One line per GPU: the busiest counts.
  std::optional<double> busiest;
  std::string_view rest = outcome.output->out;
  while (!rest.empty()) {
    const auto end = std::min(rest.find('\n'), rest.size());
    const std::string_view line = trim(rest.substr(0, end));
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (line.empty()) continue;
    const auto value = number(line);
    if (!value) {
      logger()->debug("nvidia-smi answered no number: {}", line);
      return std::nullopt;
    }
    busiest = std::max(busiest.value_or(*value), *value);
  }
  if (!busiest) logger()->debug("nvidia-smi answered nothing");
  return busiest;
}

void GpuUsage::_query_amd_gpu_background() {
  std::string error;
  const auto counters = windows_.wmi().gpu_engine_counters(error);
  if (counters) {
    const auto value = busiest_3d_adapter(*counters);
    std::lock_guard guard(cache_lock_);
    value_ = value;
    read_at_ = windows_.clock().now();
  } else {
    logger()->debug("AMD GPU usage query failed: {}", error);
  }
  query_pending_.store(false);
}

}  // namespace utils
