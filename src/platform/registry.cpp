#include "platform/registry.h"

namespace platform {

std::string_view to_string(RegStatus status) noexcept {
  switch (status) {
    case RegStatus::ok:
      return "ok";
    case RegStatus::not_found:
      return "[WinError 2] The system cannot find the file specified";
    case RegStatus::access_denied:
      return "[WinError 5] Access is denied";
    case RegStatus::failed:
      break;
  }
  return "operating-system error";
}

}  // namespace platform
