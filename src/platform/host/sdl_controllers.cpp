#include "platform/host/sdl_controllers.h"

#include <utility>

#include <SDL.h>

namespace host {
namespace {

using std::chrono::steady_clock;

bool set_button(platform::PadSnapshot& pad, Uint8 button, bool pressed) {
  bool platform::PadSnapshot::*field = nullptr;
  switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
      field = &platform::PadSnapshot::dpad_up;
      break;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      field = &platform::PadSnapshot::dpad_down;
      break;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      field = &platform::PadSnapshot::dpad_left;
      break;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
      field = &platform::PadSnapshot::dpad_right;
      break;
    case SDL_CONTROLLER_BUTTON_A:
      field = &platform::PadSnapshot::a;
      break;
    case SDL_CONTROLLER_BUTTON_B:
      field = &platform::PadSnapshot::b;
      break;
    case SDL_CONTROLLER_BUTTON_START:
      field = &platform::PadSnapshot::start;
      break;
    case SDL_CONTROLLER_BUTTON_BACK:
      field = &platform::PadSnapshot::back;
      break;
    default:
      return false;
  }
  pad.*field = pressed;
  return true;
}

void set_axis(platform::PadSnapshot& pad, Uint8 axis, int value) {
  // SDL's vertical axes grow downwards.
  switch (axis) {
    case SDL_CONTROLLER_AXIS_LEFTX:
      pad.left_x = value;
      break;
    case SDL_CONTROLLER_AXIS_LEFTY:
      pad.left_y = platform::flip_axis(value);
      break;
    case SDL_CONTROLLER_AXIS_RIGHTY:
      pad.right_y = platform::flip_axis(value);
      break;
    default:
      break;
  }
}

}  // namespace

SdlControllers::SdlControllers() : SdlControllers(platform::PollPacing{}) {}

SdlControllers::SdlControllers(platform::PollPacing pacing) : pacing_(pacing) {}

SdlControllers::~SdlControllers() {
  close_pad();
  if (initialised_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

platform::PadProbe SdlControllers::list_gamepads() {
  platform::PadProbe probe;
  if (!initialised_) {
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
      probe.outcome = platform::PadProbe::Outcome::error;
      probe.error = SDL_GetError();
      return probe;
    }
    initialised_ = true;
    // The controller events are made from the joystick ones, so both stay on; a read drains
    // the whole queue and keeps the controller events.
    SDL_GameControllerEventState(SDL_ENABLE);
  }
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    if (!SDL_IsGameController(i)) continue;
    const char* name = SDL_GameControllerNameForIndex(i);
    probe.names.emplace_back(name ? name : "Game controller");
  }
  probe.outcome =
      probe.names.empty() ? platform::PadProbe::Outcome::none : platform::PadProbe::Outcome::found;
  return probe;
}

bool SdlControllers::ensure_open() {
  if (!initialised_) return false;
  if (pad_ && SDL_GameControllerGetAttached(pad_)) return true;
  close_pad();
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    if (!SDL_IsGameController(i)) continue;
    pad_ = SDL_GameControllerOpen(i);
    if (!pad_) continue;
    pad_instance_ = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad_));
    snapshot_ = {};
    opened_ = true;
    return true;
  }
  return false;
}

void SdlControllers::close_pad() {
  if (pad_) SDL_GameControllerClose(pad_);
  pad_ = nullptr;
  pad_instance_ = -1;
}

platform::PadSnapshot SdlControllers::current_state() const {
  platform::PadSnapshot state;
  for (int button = 0; button < SDL_CONTROLLER_BUTTON_MAX; ++button) {
    const auto which = static_cast<SDL_GameControllerButton>(button);
    set_button(state, static_cast<Uint8>(button), SDL_GameControllerGetButton(pad_, which) != 0);
  }
  for (int axis = 0; axis < SDL_CONTROLLER_AXIS_MAX; ++axis) {
    const auto which = static_cast<SDL_GameControllerAxis>(axis);
    set_axis(state, static_cast<Uint8>(axis), SDL_GameControllerGetAxis(pad_, which));
  }
  return state;
}

void SdlControllers::apply(const SDL_Event& event) {
  switch (event.type) {
    case SDL_CONTROLLERAXISMOTION:
      if (event.caxis.which == pad_instance_)
        set_axis(snapshot_, event.caxis.axis, event.caxis.value);
      break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      if (event.cbutton.which == pad_instance_) {
        set_button(snapshot_, event.cbutton.button, event.type == SDL_CONTROLLERBUTTONDOWN);
      }
      break;
    default:
      break;
  }
}

std::optional<std::vector<platform::PadEvent>> SdlControllers::read_events(
    std::chrono::milliseconds max_wait) {
  const auto deadline = steady_clock::now() + max_wait;
  while (true) {
    SDL_PumpEvents();
    if (!ensure_open()) return std::nullopt;
    std::vector<platform::PadEvent> events;
    if (std::exchange(opened_, false)) {
      // What the pad already holds when it is opened counts as its first change.
      events = platform::pad_events_between(snapshot_, current_state());
      snapshot_ = current_state();
    }
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
      // One event at a time, so a press and release within one poll both count.
      const platform::PadSnapshot before = snapshot_;
      apply(event);
      const auto changes = platform::pad_events_between(before, snapshot_);
      events.insert(events.end(), changes.begin(), changes.end());
    }
    if (!events.empty()) {
      last_event_ = steady_clock::now();
      return events;
    }
    if (!pacing_.wait_next(last_event_, deadline)) return events;
  }
}

}  // namespace host
