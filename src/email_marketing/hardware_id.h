#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/system_info.h"

namespace email_marketing {

// The file in the data folder that keeps the stand-in for the adapter address of a computer
// whose address cannot be read.
inline constexpr const char* kNodeFileName = "machine_node.txt";

// The text that identifies the computer: host name, processor architecture and the 48-bit
// address of its first network adapter as a decimal number, joined by "-".
[[nodiscard]] std::string hardware_id_source(platform::SystemInfo& system,
                                             const std::filesystem::path& data_dir);

// get_hardware_id: the SHA-256 of that text, 64 lower-case hexadecimal characters. A computer
// without a readable adapter address uses a random 48-bit number made on the first call and
// kept in the data folder, so the identifier stays the same from run to run and differs from
// every other such computer.
[[nodiscard]] std::string get_hardware_id(platform::SystemInfo& system,
                                          const std::filesystem::path& data_dir);

}  // namespace email_marketing
