#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "optimizers/elevated_batch.h"
#include "platform/windows.h"

namespace spdlog {
class logger;
}  // namespace spdlog

// <windows.h> (which spdlog includes on Windows) defines these names as macros; the constants
// keep their names whatever a file included before.
#pragma push_macro("CREATE_NO_WINDOW")
#undef CREATE_NO_WINDOW
#pragma push_macro("SERVICE_DISABLED")
#undef SERVICE_DISABLED
#pragma push_macro("HKEY_LOCAL_MACHINE")
#undef HKEY_LOCAL_MACHINE
#pragma push_macro("HKEY_CURRENT_USER")
#undef HKEY_CURRENT_USER

namespace optimizers {

inline constexpr std::uint32_t CREATE_NO_WINDOW = 0x08000000;
inline constexpr std::chrono::seconds TIMEOUT_SHORT{5};
inline constexpr std::chrono::seconds TIMEOUT_MEDIUM{10};
inline constexpr std::chrono::seconds TIMEOUT_POWERSHELL{30};
inline constexpr std::uint32_t SERVICE_DISABLED = 4;
inline constexpr std::uint32_t SERVICE_MANUAL = 3;
inline constexpr std::uint32_t SERVICE_AUTOMATIC = 2;
inline constexpr std::string_view POWER_PLAN_HIGH_PERFORMANCE =
    "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c";
inline constexpr std::string_view POWER_PLAN_BALANCED = "381b4222-f694-41f0-9685-ff5bb260df2e";

using platform::Hive;
inline constexpr Hive HKEY_LOCAL_MACHINE = Hive::local_machine;
inline constexpr Hive HKEY_CURRENT_USER = Hive::current_user;
inline constexpr Hive HKLM = Hive::local_machine;
inline constexpr Hive HKCU = Hive::current_user;
}  // namespace optimizers
#pragma pop_macro("HKEY_CURRENT_USER")
#pragma pop_macro("HKEY_LOCAL_MACHINE")
#pragma pop_macro("SERVICE_DISABLED")
#pragma pop_macro("CREATE_NO_WINDOW")

namespace optimizers {

// The engine's one logger, shared by every family's source file.
[[nodiscard]] std::shared_ptr<spdlog::logger> logger();

// The floor every engine operation stands on: the administrator test, the hidden command
// runner, registry writes and deletes that fall back on the elevation queues under HKLM, the
// persistent service disable, and the flush of the queues into one elevated batch.
//
// The queues are process-wide: every instance and every run shares them, and a flush takes
// whatever was queued until then.
class SystemAccess {
 public:
  explicit SystemAccess(platform::Windows& windows) : windows_(windows) {}

  [[nodiscard]] bool _is_admin();
  [[nodiscard]] std::optional<platform::CommandOutput> _run_command(
      const std::vector<std::string>& args, std::chrono::milliseconds timeout = TIMEOUT_MEDIUM);
  bool _write_registry(Hive hive, std::string_view path, std::string_view value_name,
                       const RegistryWriteValue& value,
                       std::optional<platform::RegType> value_type = std::nullopt);
  bool _delete_registry_value(Hive hive, std::string_view path, std::string_view value_name);
  void _queue_elevated_cmd(std::string cmd);
  void _queue_elevated_ps(std::string script);
  // Queues a command that the next batch runs before every other line; its state tells after
  // that batch's flush whether it succeeded.
  static void _queue_elevated_leading(LeadingStep step);
  bool _disable_service_persistent(const std::string& service_name);
  // Writes a value once the elevated batch that runs what is queued until then has succeeded;
  // dropped when that batch is declined or fails. A batch that outlives the wait keeps the
  // write held until the batch has ended (see _settle_outlived_batches). For markers that must
  // not read applied while the queued change they stand for has not run.
  void _write_registry_after_elevation(Hive hive, std::string path, std::string value_name,
                                       RegistryWriteValue value, platform::RegType value_type);
  bool _flush_elevated_operations();
  // Writes the held values of every accepted batch that outlived the wait and has ended since.
  void _settle_outlived_batches();

  // Whether anything is queued, read without the lock: a stale answer costs an empty flush.
  [[nodiscard]] static bool has_pending_elevated() noexcept;
  // A copy of the queues, for callers that report or inspect them.
  [[nodiscard]] static PendingOperations pending_elevated();

 protected:
  platform::Windows& windows_;
};

}  // namespace optimizers
