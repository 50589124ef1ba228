#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <spdlog/logger.h>

#include "platform/windows.h"

namespace booster {

// The waits of both boosters' watchers and the exit code of a boost's forced end.
inline constexpr std::chrono::milliseconds kEventWait{2000};
inline constexpr std::chrono::seconds kPauseAfterError{1};
inline constexpr std::uint32_t kKilledExitCode = 1;

// A process's working set in MB, a fraction; absent when it has gone or refuses the query.
[[nodiscard]] std::optional<double> process_memory_mb(platform::Processes& processes,
                                                      std::uint32_t pid);

// A program a boost closed, to start again when the boost ends.
struct KilledProcess {
  std::string name;
  std::optional<std::string> exe;
  double ram_mb = 0;

  bool operator==(const KilledProcess&) const = default;
};

// Starts again, in closing order, what a boost closed: each program once by name and by
// executable, none that is never started again, none whose file has gone. Each start is a
// child of the desktop shell, so it runs with the user's own rights, never the booster's, and
// the next one follows 0.3 s later. Answers how many were started. With `note_missing`, a
// record without an existing file is logged at debug level.
int relaunch_closed(platform::Windows& windows, const std::vector<KilledProcess>& records,
                    spdlog::logger& logger, bool note_missing);

}  // namespace booster
