#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string_view>

#include "platform/process_locks.h"

namespace win32 {

// Named mutexes of the user's session ("Local\..."). A lock is released by the thread that took
// it, so a holder stays on one thread.
class ProcessLocks final : public platform::ProcessLocks {
 public:
  // The mutex is named after the file's full path, ignoring case.
  [[nodiscard]] std::unique_ptr<platform::HeldLock> lock_file(
      const std::filesystem::path& file, std::chrono::milliseconds timeout) override;
  // The mutex "Local\{name}"; `folder` is not used.
  [[nodiscard]] std::unique_ptr<platform::HeldLock> single_instance(
      std::string_view name, const std::filesystem::path& folder) override;
};

}  // namespace win32
