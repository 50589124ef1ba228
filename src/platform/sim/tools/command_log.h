#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace sim {

// One command started on the simulated PC.
struct CommandRecord {
  std::vector<std::string> args;
  std::string line;  // the command line a command interpreter ran it from; empty otherwise
  bool elevated = false;

  bool operator==(const CommandRecord&) const = default;
};

class CommandLog {
 public:
  void record(CommandRecord record);
  [[nodiscard]] std::vector<CommandRecord> records() const;

 private:
  mutable std::mutex mutex_;  // guards records_
  std::vector<CommandRecord> records_;
};

}  // namespace sim
