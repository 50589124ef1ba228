#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <spdlog/logger.h>

namespace utils {

// The logger of one module. Every logger writes to the sinks set up by setup_logging, in the
// form "2026-12-21 16:43:44,123 - INFO - text"; before that, to nothing.
[[nodiscard]] std::shared_ptr<spdlog::logger> get_logger(const std::string& module);

// Sends every module's lines to `log_file` (UTF-8, appended; its folder is created) and, when
// `console` is set, to standard error. Root level INFO. Answers false when the file cannot be
// opened; the console sink is set up all the same.
bool setup_logging(const std::optional<std::filesystem::path>& log_file, bool console);

}  // namespace utils
