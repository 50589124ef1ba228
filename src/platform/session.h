#pragma once

#include <array>
#include <optional>
#include <string>

namespace platform {

// The signed-in user's session: who the process runs as, the lock screen and the desktop
// settings that take effect at once.
class Session {
 public:
  virtual ~Session() = default;
  // The SID of the user the process runs as, from its token ("S-1-5-21-..."); absent when it
  // cannot be read.
  [[nodiscard]] virtual std::optional<std::string> user_sid() = 0;
  // LockWorkStation: shows the lock screen, from which another user can sign in.
  virtual bool lock_workstation() = 0;
  // SystemParametersInfoW(SPI_SETDESKWALLPAPER) with an empty path, written to the user's
  // profile and announced: the desktop shows its background colour.
  virtual bool remove_wallpaper() = 0;
  // SystemParametersInfoW(SPI_SETMOUSE): the two thresholds and the acceleration, written to the
  // user's profile and announced.
  virtual bool set_mouse_parameters(const std::array<int, 3>& values) = 0;
};

}  // namespace platform
