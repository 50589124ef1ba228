#pragma once

#include <string_view>

namespace sim {

// MemoryCompression (DWORD, 1 on) is the memory agent's compression setting.
inline constexpr std::string_view kMemoryAgentKey =
    R"(SYSTEM\CurrentControlSet\Services\SysMain\Parameters)";

}  // namespace sim
