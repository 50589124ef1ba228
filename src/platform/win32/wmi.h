#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace win32 {

// The Name of every instance of a root\cimv2 class, over COM on the calling thread; absent when
// WMI cannot be reached or the query fails.
[[nodiscard]] std::optional<std::vector<std::string>> wmi_instance_names(
    std::string_view wmi_class);

}  // namespace win32
