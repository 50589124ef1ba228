#pragma once

#include <windows.h>

#include <wbemidl.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/com.h"
#include "platform/wmi.h"

namespace win32 {

// Connects the calling thread, which is in COM, to root\cimv2 under the caller's identity;
// false with the failed step and its code in `error`.
[[nodiscard]] bool connect_cimv2(ComPtr<IWbemServices>& services, std::string& error);

// WMI over COM. Each query joins the calling thread to the multithreaded apartment for its
// length (or uses the apartment the thread is already in) and connects afresh.
class Wmi final : public platform::Wmi {
 public:
  [[nodiscard]] std::optional<std::vector<std::string>> instance_names(
      std::string_view wmi_class) override;
  [[nodiscard]] std::optional<std::vector<platform::GpuEngineCounter>> gpu_engine_counters(
      std::string& error) override;
};

}  // namespace win32
