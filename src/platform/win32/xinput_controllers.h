#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/game_controllers.h"
#include "platform/pad_snapshot.h"
#include "platform/win32/handles.h"

namespace win32 {

// Game controllers through XInput, loaded at run time (the newest of the system's XInput
// libraries) and polled: XInput has no events, so each read compares the pad's state with the
// last one, every 8 ms while the pad is in use and every 25 ms once it has rested for a second.
class XInputControllers final : public platform::GameControllers {
 public:
  XInputControllers();
  explicit XInputControllers(platform::PollPacing pacing);

  [[nodiscard]] platform::PadProbe list_gamepads() override;
  [[nodiscard]] std::optional<std::vector<platform::PadEvent>> read_events(
      std::chrono::milliseconds max_wait) override;

  // The library that answered, empty before list_gamepads or when none did.
  [[nodiscard]] const std::wstring& library_name() const noexcept { return library_name_; }

 private:
  using GetState = unsigned long(__stdcall*)(unsigned long user, void* state);

  bool load();
  std::optional<platform::PadSnapshot> read_user(unsigned long user) const;

  const platform::PollPacing pacing_;
  UniqueModule library_;
  std::wstring library_name_;
  GetState get_state_ = nullptr;
  std::optional<unsigned long> user_;  // the pad being read
  platform::PadSnapshot snapshot_;
  std::chrono::steady_clock::time_point last_event_{};
};

}  // namespace win32
