#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wmi.h"

namespace win32 {

// The Name of every instance of a root\cimv2 class, over COM on the calling thread; absent when
// WMI cannot be reached or the query fails.
[[nodiscard]] std::optional<std::vector<std::string>> wmi_instance_names(
    std::string_view wmi_class);

// WMI over COM. Each query joins the calling thread to the multithreaded apartment for its
// length (or uses the apartment the thread is already in) and connects afresh.
class Wmi final : public platform::Wmi {
 public:
  [[nodiscard]] std::optional<std::vector<platform::GpuEngineCounter>> gpu_engine_counters(
      std::string& error) override;
};

}  // namespace win32
