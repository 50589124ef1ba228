#include "utils/logging.h"

#include <map>
#include <mutex>
#include <vector>

#include <spdlog/details/log_msg.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

namespace utils {
namespace {

constexpr const char* kPattern = "%Y-%m-%d %H:%M:%S,%e - %* - %v";

// Level names as the log format has always shown them.
class LevelNameFlag final : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg& msg, const std::tm&,
              spdlog::memory_buf_t& dest) override {
    const std::string_view name = level_name(msg.level);
    dest.append(name.data(), name.data() + name.size());
  }

  [[nodiscard]] std::unique_ptr<custom_flag_formatter> clone() const override {
    return std::make_unique<LevelNameFlag>();
  }

 private:
  static std::string_view level_name(spdlog::level::level_enum level) {
    switch (level) {
      case spdlog::level::trace:
      case spdlog::level::debug:
        return "DEBUG";
      case spdlog::level::info:
        return "INFO";
      case spdlog::level::warn:
        return "WARNING";
      case spdlog::level::err:
        return "ERROR";
      case spdlog::level::critical:
        return "CRITICAL";
      case spdlog::level::off:
      case spdlog::level::n_levels:
        break;
    }
    return "NOTSET";
  }
};

std::unique_ptr<spdlog::formatter> make_formatter() {
  auto formatter = std::make_unique<spdlog::pattern_formatter>();
  formatter->add_flag<LevelNameFlag>('*').set_pattern(kPattern);
  return formatter;
}

// One fan-out sink shared by every module's logger, so loggers made before set-up log too.
std::shared_ptr<spdlog::sinks::dist_sink_mt> shared_sink() {
  static auto sink = std::make_shared<spdlog::sinks::dist_sink_mt>();
  return sink;
}

std::mutex& loggers_lock() {
  static std::mutex lock;  // guards the module-to-logger map
  return lock;
}

}  // namespace

std::shared_ptr<spdlog::logger> get_logger(const std::string& module) {
  static std::map<std::string, std::shared_ptr<spdlog::logger>> loggers;
  std::lock_guard guard(loggers_lock());
  auto& logger = loggers[module];
  if (!logger) {
    logger = std::make_shared<spdlog::logger>(module, shared_sink());
    logger->set_level(spdlog::level::info);
    logger->flush_on(spdlog::level::info);
  }
  return logger;
}

bool setup_logging(const std::optional<std::filesystem::path>& log_file, bool console) {
  auto sink = shared_sink();
  std::vector<spdlog::sink_ptr> sinks;
  if (console) sinks.push_back(std::make_shared<spdlog::sinks::stderr_sink_mt>());
  bool file_ok = true;
  if (log_file) {
    try {
      std::error_code ec;
      std::filesystem::create_directories(log_file->parent_path(), ec);
      sinks.push_back(std::make_shared<spdlog::sinks::basic_file_sink_mt>(log_file->string()));
    } catch (const spdlog::spdlog_ex&) {
      file_ok = false;
    }
  }
  for (auto& s : sinks) s->set_formatter(make_formatter());
  sink->set_sinks(std::move(sinks));
  return file_ok;
}

}  // namespace utils
