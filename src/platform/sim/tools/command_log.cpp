#include "platform/sim/tools/command_log.h"

namespace sim {

void CommandLog::record(CommandRecord record) {
  std::lock_guard guard(mutex_);
  records_.push_back(std::move(record));
}

std::vector<CommandRecord> CommandLog::records() const {
  std::lock_guard guard(mutex_);
  return records_;
}

}  // namespace sim
