// How often the program wakes for the game controller while nobody touches it: the context
// switches of every thread of this process over 5 s with a virtual gamepad attached, once with
// the controller reader at rest and once, for comparison, with SDL's own event wait.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include <SDL.h>

#include "platform/host/sdl_controllers.h"
#include "utils/gamepad_handler.h"

namespace {

using namespace std::chrono_literals;

long context_switches() {
  long total = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream status(task.path() / "status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.find("ctxt_switches:") != std::string::npos) {
        total += std::stol(line.substr(line.find(':') + 1));
      }
    }
  }
  return total;
}

long over_five_seconds(const std::function<void()>& idle_wait) {
  const long before = context_switches();
  idle_wait();
  return context_switches() - before;
}

}  // namespace

int main() {
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return 1;
  const int index = SDL_JoystickAttachVirtual(
      SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
  SDL_Joystick* pad = SDL_JoystickOpen(index);
  const long baseline = over_five_seconds([] { std::this_thread::sleep_for(5s); });

  long reader = 0;
  long scroll_passes = 0;
  {
    host::SdlControllers controllers;
    std::ostringstream console;
    if (!utils::probe_gamepads(controllers, console)) return 1;
    utils::GamepadHandler handler(controllers, true, {}, console);
    handler.start();
    std::this_thread::sleep_for(2s);  // past the pad's active pacing
    const long passes_before = handler.scroll_wakeups();
    reader = over_five_seconds([] { std::this_thread::sleep_for(5s); });
    scroll_passes = handler.scroll_wakeups() - passes_before;
  }

  const long sdl_wait = over_five_seconds([] {
    SDL_Event event;
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < end) SDL_WaitEventTimeout(&event, 250);
  });

  std::cout << "Idle wake-ups over 5 s (context switches of the whole process)\n"
            << "  nothing running:                   " << baseline << "\n"
            << "  controller reader at rest:         " << reader
            << " (scroll thread passes: " << scroll_passes << ")\n"
            << "  SDL_WaitEventTimeout, for contrast: " << sdl_wait << "\n";
  SDL_JoystickClose(pad);
  SDL_JoystickDetachVirtual(index);
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  return 0;
}
