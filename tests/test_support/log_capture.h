#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/sinks/ringbuffer_sink.h>

#include "utils/logging.h"

namespace test_support {

// Keeps the messages one module logs (INFO and above) while it lives.
class LogCapture {
 public:
  explicit LogCapture(const std::string& module)
      : logger_(utils::get_logger(module)),
        sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(kKept)) {
    sink_->set_pattern("%v");
    logger_->sinks().push_back(sink_);
  }
  ~LogCapture() { std::erase(logger_->sinks(), sink_); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  [[nodiscard]] std::vector<std::string> lines() const { return sink_->last_formatted(); }
  // The lines without their line ends.
  [[nodiscard]] std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const auto& line : lines()) out.emplace_back(trimmed(line));
    return out;
  }
  [[nodiscard]] bool has(std::string_view line) const {
    const auto all = lines();
    return std::ranges::any_of(all, [&](const std::string& l) { return trimmed(l) == line; });
  }

 private:
  static constexpr std::size_t kKept = 512;

  static std::string_view trimmed(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    return line;
  }

  std::shared_ptr<spdlog::logger> logger_;
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};

}  // namespace test_support
