#pragma once

#include <windows.h>

#include <wbemidl.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/com.h"

namespace win32 {

// Connects the calling thread, which is in COM, to root\cimv2 under the caller's identity;
// false with the failed step and its code in `error`.
[[nodiscard]] bool connect_cimv2(ComPtr<IWbemServices>& services, std::string& error);

// The Name of every instance of a root\cimv2 class, over COM on the calling thread; absent when
// WMI cannot be reached or the query fails.
[[nodiscard]] std::optional<std::vector<std::string>> wmi_instance_names(
    std::string_view wmi_class);

}  // namespace win32
