#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string_view>

#include "platform/process_locks.h"

namespace host {

// flock on lock files: "{file}.lock" beside a file, "{folder}/{name}.lock" for a single copy.
// The lock files stay; a lock ends with the descriptor, also when its program dies.
class ProcessLocks final : public platform::ProcessLocks {
 public:
  [[nodiscard]] std::unique_ptr<platform::HeldLock> lock_file(
      const std::filesystem::path& file, std::chrono::milliseconds timeout) override;
  [[nodiscard]] std::unique_ptr<platform::HeldLock> single_instance(
      std::string_view name, const std::filesystem::path& folder) override;
};

}  // namespace host
