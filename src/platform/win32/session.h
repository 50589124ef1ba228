/*
 * Declares the Win32 side of platform::Session, where `user_sid` answers nullopt on failure and
 * the other calls answer false.
 */
#pragma once

#include <array>
#include <optional>
#include <string>

#include "platform/session.h"

namespace win32 {

class Session final : public platform::Session {
 public:
  [[nodiscard]] std::optional<std::string> user_sid() override;
  bool lock_workstation() override;
  bool remove_wallpaper() override;
  bool set_mouse_parameters(const std::array<int, 3>& values) override;
};

}  // namespace win32
