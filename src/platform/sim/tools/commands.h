#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/processes.h"
#include "platform/sim/parts.h"
#include "platform/sim/state/access_rules.h"

namespace sim {

// A program started on the simulated PC.
struct Invocation {
  std::vector<std::string> args;  // argv as the program's C runtime builds it
  std::string tail;               // its command line after the program name, for cmd
  std::string line;               // the command interpreter's line it came from, if any
};

// What a program did: its output and how long it took in simulated time.
struct Execution {
  platform::CommandOutput output;
  std::chrono::nanoseconds duration{0};
};

// The machine and the rights a program runs with.
struct Session {
  Parts& parts;
  bool admin = false;
};

[[nodiscard]] Invocation invocation_from_args(std::vector<std::string> args);
// A program given by name plus the rest of its command line (ShellExecute, Start-Process).
[[nodiscard]] Invocation invocation_from_tail(std::string program, std::string tail);

[[nodiscard]] bool is_known_program(std::string_view program);

// Runs the emulator of args[0], records the command and adds the program's latency; absent
// when no such program exists.
[[nodiscard]] std::optional<Execution> execute(const Session& session,
                                               const Invocation& invocation);

// The registry as a program of `session` sees it.
[[nodiscard]] GuardedRegistry registry_for(const Session& session);

[[nodiscard]] Execution finished(int exit_code, std::string out, std::string err = {});

}  // namespace sim
