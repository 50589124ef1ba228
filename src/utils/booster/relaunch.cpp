#include "utils/booster/relaunch.h"

#include <chrono>
#include <set>

#include "utils/booster/booster_rules.h"
#include "utils/encoding.h"

namespace booster {

std::optional<double> process_memory_mb(platform::Processes& processes, std::uint32_t pid) {
  const auto bytes = processes.process_memory(pid);
  if (!bytes) return std::nullopt;
  return static_cast<double>(*bytes) / 1048576.0;
}

int relaunch_closed(platform::Windows& windows, const std::vector<KilledProcess>& records,
                    spdlog::logger& logger, bool note_missing) {
  using namespace std::chrono_literals;
  std::set<std::string> names;
  std::set<std::string> executables;
  int restored = 0;
  for (const auto& record : records) {
    const std::string name = utils::ascii_lower(record.name);
    if (BoosterRules::never_restored(name)) {
      logger.debug("Skipping (background process): {}", record.name);
      continue;
    }
    if (names.contains(name)) {
      logger.debug("Skipping (already restored by name): {}", record.name);
      continue;
    }
    if (!record.exe || !windows.files().is_file(*record.exe)) {
      if (note_missing) logger.debug("Skipping (no exe path): {}", record.name);
      continue;
    }
    if (!executables.insert(utils::ascii_lower(*record.exe)).second) {
      logger.debug("Skipping (already restored by exe): {}", record.name);
      continue;
    }
    names.insert(name);
    if (!windows.processes().start_detached({*record.exe})) {
      logger.debug("Failed to restore {}: {}", record.name, "the program could not start");
      continue;
    }
    ++restored;
    logger.info("Restored: {}", record.name);
    windows.sleeper().sleep_for(300ms);
  }
  return restored;
}

}  // namespace booster
