#include "platform/win32/xinput_controllers.h"

#include <xinput.h>

namespace win32 {
namespace {

using std::chrono::steady_clock;

constexpr unsigned long kUsers = 4;  // XUSER_MAX_COUNT

// Newest first: Windows 8 and later ship 1.4; 1.3 comes with older runtimes; 9.1.0 is on
// every Windows since Vista.
constexpr const wchar_t* kLibraries[] = {L"xinput1_4.dll", L"xinput1_3.dll", L"xinput9_1_0.dll"};

platform::PadSnapshot to_snapshot(const XINPUT_GAMEPAD& pad) {
  const auto held = [&](WORD mask) { return (pad.wButtons & mask) != 0; };
  platform::PadSnapshot snapshot;
  snapshot.dpad_up = held(XINPUT_GAMEPAD_DPAD_UP);
  snapshot.dpad_down = held(XINPUT_GAMEPAD_DPAD_DOWN);
  snapshot.dpad_left = held(XINPUT_GAMEPAD_DPAD_LEFT);
  snapshot.dpad_right = held(XINPUT_GAMEPAD_DPAD_RIGHT);
  snapshot.a = held(XINPUT_GAMEPAD_A);
  snapshot.b = held(XINPUT_GAMEPAD_B);
  snapshot.start = held(XINPUT_GAMEPAD_START);
  snapshot.back = held(XINPUT_GAMEPAD_BACK);
  // XInput's vertical axes already grow upwards.
  snapshot.left_x = pad.sThumbLX;
  snapshot.left_y = pad.sThumbLY;
  snapshot.right_y = pad.sThumbRY;
  return snapshot;
}

}  // namespace

XInputControllers::XInputControllers() : XInputControllers(platform::PollPacing{}) {}

XInputControllers::XInputControllers(platform::PollPacing pacing) : pacing_(pacing) {}

bool XInputControllers::load() {
  if (get_state_) return true;
  for (const wchar_t* name : kLibraries) {
    UniqueModule library(::LoadLibraryW(name));
    if (!library) continue;
    auto* function = ::GetProcAddress(library.get(), "XInputGetState");
    if (!function) continue;
    get_state_ = reinterpret_cast<GetState>(reinterpret_cast<void*>(function));
    library_ = std::move(library);
    library_name_ = name;
    return true;
  }
  return false;
}

std::optional<platform::PadSnapshot> XInputControllers::read_user(unsigned long user) const {
  XINPUT_STATE state{};
  if (get_state_(user, &state) != ERROR_SUCCESS) return std::nullopt;
  return to_snapshot(state.Gamepad);
}

platform::PadProbe XInputControllers::list_gamepads() {
  platform::PadProbe probe;
  if (!load()) {
    probe.outcome = platform::PadProbe::Outcome::library_missing;
    probe.error = "no XInput library answers XInputGetState";
    return probe;
  }
  for (unsigned long user = 0; user < kUsers; ++user) {
    if (read_user(user)) probe.names.push_back("XInput controller " + std::to_string(user + 1));
  }
  probe.outcome =
      probe.names.empty() ? platform::PadProbe::Outcome::none : platform::PadProbe::Outcome::found;
  return probe;
}

std::optional<std::vector<platform::PadEvent>> XInputControllers::read_events(
    std::chrono::milliseconds max_wait) {
  if (!get_state_) return std::nullopt;
  const auto deadline = steady_clock::now() + max_wait;
  while (true) {
    std::optional<platform::PadSnapshot> now_state;
    if (user_) now_state = read_user(*user_);
    if (!now_state) {
      user_.reset();
      for (unsigned long user = 0; user < kUsers && !now_state; ++user) {
        now_state = read_user(user);
        if (now_state) {
          user_ = user;
          snapshot_ = {};
        }
      }
      if (!now_state) return std::nullopt;
    }
    auto events = platform::pad_events_between(snapshot_, *now_state);
    snapshot_ = *now_state;
    if (!events.empty()) {
      last_event_ = steady_clock::now();
      return events;
    }
    if (!pacing_.wait_next(last_event_, deadline)) return events;
  }
}

}  // namespace win32
