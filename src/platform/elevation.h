#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/processes.h"

namespace platform {

struct ElevatedLaunch {
  // Absent when the shell refused the start: a declined prompt or a start failure.
  std::unique_ptr<ChildProcess> process;
  std::uint32_t last_error = 0;  // GetLastError after a refused start
};

class Elevation {
 public:
  virtual ~Elevation() = default;
  // IsUserAnAdmin: the process runs with administrator rights.
  [[nodiscard]] virtual bool is_user_an_admin() = 0;
  // ShellExecuteExW with the "runas" verb, hidden, handing back the process.
  [[nodiscard]] virtual ElevatedLaunch shell_execute_runas(const std::string& file,
                                                           const std::string& parameters) = 0;
};

}  // namespace platform
