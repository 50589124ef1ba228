#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/processes.h"

namespace win32 {

// Child processes through CreateProcessW. Programs are resolved as by resolve_program; the
// command line is quoted as by quote_command_line; only the handles a child needs are
// inherited.
class Processes final : public platform::Processes {
 public:
  // A child that leaves descendants holding its output open ends the run shortly after its own
  // exit, with what was gathered by then.
  [[nodiscard]] platform::RunOutcome run(const std::vector<std::string>& args,
                                         std::chrono::milliseconds timeout) override;
  [[nodiscard]] std::unique_ptr<platform::ChildProcess> start(
      const std::vector<std::string>& args) override;
  [[nodiscard]] bool start_detached(const std::vector<std::string>& args) override;
};

}  // namespace win32
