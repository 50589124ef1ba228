#pragma once

#include <string>

#include "platform/elevation.h"

namespace win32 {

class Elevation final : public platform::Elevation {
 public:
  [[nodiscard]] bool is_user_an_admin() override;
  // A bare program name is the system tool of that name, as for Processes; one that does not
  // exist there answers ERROR_FILE_NOT_FOUND without asking the shell.
  [[nodiscard]] platform::ElevatedLaunch shell_execute_runas(
      const std::string& file, const std::string& parameters) override;
};

}  // namespace win32
