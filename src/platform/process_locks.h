#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string_view>

namespace platform {

// A lock held until its owner is destroyed.
class HeldLock {
 public:
  virtual ~HeldLock() = default;
};

// Locks shared by the programs of the signed-in user: a named mutex on Windows, a lock file
// (flock) beside the file on Linux. They work between processes and between threads alike.
class ProcessLocks {
 public:
  virtual ~ProcessLocks() = default;
  // The lock of `file`, taken by every program that reads or writes it; waits at most
  // `timeout` and answers absent when it could not be taken.
  [[nodiscard]] virtual std::unique_ptr<HeldLock> lock_file(const std::filesystem::path& file,
                                                            std::chrono::milliseconds timeout) = 0;
  // The lock that lets one copy of a program run in the user's session; `folder` holds its lock
  // file where there is one. Absent at once when another copy holds it.
  [[nodiscard]] virtual std::unique_ptr<HeldLock> single_instance(
      std::string_view name, const std::filesystem::path& folder) = 0;
};

}  // namespace platform
