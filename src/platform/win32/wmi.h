#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wmi.h"

namespace win32 {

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
