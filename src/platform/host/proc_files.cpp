#include "platform/host/proc_files.h"

#include <charconv>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace host {
namespace {

constexpr std::uint64_t kSectorBytes = 512;
constexpr std::uint64_t kKibibyte = 1024;

std::vector<std::string_view> split_blanks(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < text.size()) {
    const auto begin = text.find_first_not_of(" \t", at);
    if (begin == std::string_view::npos) break;
    const auto end = std::min(text.find_first_of(" \t", begin), text.size());
    words.push_back(text.substr(begin, end - begin));
    at = end;
  }
  return words;
}

std::optional<std::uint64_t> number(std::string_view word) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (error != std::errc() || end != word.data() + word.size()) return std::nullopt;
  return value;
}

template <class Fn>
void for_each_line(std::string_view text, Fn&& fn) {
  std::size_t at = 0;
  while (at < text.size()) {
    const auto end = std::min(text.find('\n', at), text.size());
    fn(text.substr(at, end - at));
    at = end + 1;
  }
}

}  // namespace

std::optional<platform::CpuTimes> parse_proc_stat(std::string_view text) {
  std::optional<platform::CpuTimes> times;
  for_each_line(text, [&](std::string_view line) {
    const auto words = split_blanks(line);
    if (times || words.size() < 5 || words[0] != "cpu") return;
    // user nice system idle iowait irq softirq steal; the guest times are inside user and nice.
    platform::CpuTimes sum;
    for (std::size_t i = 1; i < words.size() && i <= 8; ++i) {
      const auto value = number(words[i]);
      if (!value) return;
      sum.total += *value;
      if (i == 4 || i == 5) sum.idle += *value;
    }
    times = sum;
  });
  return times;
}

std::optional<platform::MemoryLoad> parse_meminfo(std::string_view text) {
  std::optional<std::uint64_t> total;
  std::optional<std::uint64_t> available;
  for_each_line(text, [&](std::string_view line) {
    const auto words = split_blanks(line);
    if (words.size() < 2) return;
    if (words[0] == "MemTotal:") total = number(words[1]);
    if (words[0] == "MemAvailable:") available = number(words[1]);
  });
  if (!total || !available || *total == 0) return std::nullopt;
  return platform::MemoryLoad{.total_bytes = *total * kKibibyte,
                              .available_bytes = *available * kKibibyte};
}

std::optional<platform::DiskTraffic> parse_diskstats(
    std::string_view text, const std::function<bool(std::string_view device)>& is_disk) {
  platform::DiskTraffic traffic;
  bool any = false;
  for_each_line(text, [&](std::string_view line) {
    // major minor name reads merged sectors_read ms writes merged sectors_written ...
    const auto words = split_blanks(line);
    if (words.size() < 10 || !is_disk(words[2])) return;
    const auto read = number(words[5]);
    const auto written = number(words[9]);
    if (!read || !written) return;
    traffic.read_bytes += *read * kSectorBytes;
    traffic.written_bytes += *written * kSectorBytes;
    any = true;
  });
  if (!any) return std::nullopt;
  return traffic;
}

std::optional<platform::TreeProcess> parse_pid_stat(std::string_view text) {
  // "pid (name) state ppid ..."; the name may itself hold blanks and parentheses.
  const auto open = text.find(" (");
  const auto close = text.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
    return std::nullopt;
  }
  const auto pid = number(text.substr(0, open));
  const auto fields = split_blanks(text.substr(close + 1));
  // fields[0] is the state, [1] the parent, [19] the start time.
  if (!pid || fields.size() < 20) return std::nullopt;
  const auto parent = number(fields[1]);
  const auto started = number(fields[19]);
  if (!parent || !started) return std::nullopt;
  return platform::TreeProcess{.pid = static_cast<std::uint32_t>(*pid),
                               .parent_pid = static_cast<std::uint32_t>(*parent),
                               .start_time = *started};
}

std::optional<std::string> read_text_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(content).str();
}

}  // namespace host
