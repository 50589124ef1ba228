#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "optimizers/elevated_batch.h"
#include "platform/windows.h"

namespace optimizers {

inline constexpr const char* kDefaultRestorePointDescription = "Torvane - Before Optimization";

// System Restore points before each run. With administrator rights PowerShell runs directly;
// without them one hidden PowerShell is started elevated and waited for.
class RestorePoints {
 public:
  explicit RestorePoints(platform::Windows& windows) : windows_(windows) {}

  // True when a restore point was created. Sets last_skip_reason().
  bool create_restore_point(const std::string& description = kDefaultRestorePointDescription);
  // "no_admin" after a failure on the path without administrator rights or "throttled" when
  // Windows created no point because one was made within 24 hours; absent otherwise. One value
  // per process, describing the latest call.
  [[nodiscard]] static std::optional<std::string> last_skip_reason();
  // For a process without administrator rights: the restore point as the first step of the
  // engine's next elevated batch, so that it shares that batch's one prompt and precedes every
  // change the batch makes. The state reads `succeeded` once that batch has made the point;
  // absent when System Restore is not available.
  [[nodiscard]] std::shared_ptr<const std::atomic<StepState>> queue_with_elevated_batch(
      const std::string& description = kDefaultRestorePointDescription);

  [[nodiscard]] bool _is_system_restore_available();
  [[nodiscard]] bool _ensure_system_protection_enabled();
  [[nodiscard]] bool _run_elevated_wait(
      const std::string& executable, const std::string& params,
      std::chrono::milliseconds timeout = std::chrono::seconds(120));

 private:
  // The description with its single quotes doubled; absent, logged, without System Restore.
  // Clears the skip reason.
  std::optional<std::string> begin(const std::string& description);
  bool create_as_admin(const std::string& description);
  bool create_elevated(const std::string& description);
  // The elevated program's exit code; absent when it was not started or did not end in time.
  std::optional<std::uint32_t> elevated_exit_code(const std::string& executable,
                                                  const std::string& params,
                                                  std::chrono::milliseconds timeout);

  platform::Windows& windows_;
};

}  // namespace optimizers
