#pragma once

#include <filesystem>
#include <optional>

namespace platform {

// The running program's executable file, known before any toolkit starts; absent when the
// system cannot tell.
[[nodiscard]] std::optional<std::filesystem::path> own_executable();

}  // namespace platform
