#include "platform/win32/com.h"

#include <fmt/format.h>

#include "platform/win32/wide.h"

namespace win32 {

std::string hresult_text(HRESULT result) {
  const auto code = static_cast<std::uint32_t>(result);
  const std::string text = system_text(code);
  if (text.empty()) return fmt::format("0x{:08X}", code);
  return fmt::format("0x{:08X} {}", code, text);
}

}  // namespace win32
