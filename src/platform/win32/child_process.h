#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "platform/processes.h"
#include "platform/win32/handles.h"

namespace win32 {

// A started process known by its handle; ending the owner closes the handle, not the process.
class OwnedProcess final : public platform::ChildProcess {
 public:
  explicit OwnedProcess(UniqueKernelHandle process) noexcept;

  [[nodiscard]] std::uint32_t pid() const override;
  [[nodiscard]] std::optional<std::uint32_t> poll() override;
  [[nodiscard]] platform::WaitResult wait(std::chrono::milliseconds timeout) override;
  bool terminate(std::uint32_t exit_code) override;
  bool terminate_tree(std::uint32_t exit_code) override;

 private:
  UniqueKernelHandle process_;
  std::uint32_t pid_ = 0;
};

// Milliseconds for the Wait* functions: negative counts as zero, anything past their range as
// INFINITE.
[[nodiscard]] DWORD wait_milliseconds(std::chrono::milliseconds timeout) noexcept;

}  // namespace win32
