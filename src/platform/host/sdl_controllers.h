#pragma once

#include <chrono>
#include <optional>
#include <vector>

#include "platform/game_controllers.h"
#include "platform/pad_snapshot.h"

struct _SDL_GameController;
union SDL_Event;

namespace host {

// Game controllers through SDL2's game-controller API. SDL reads joysticks by polling, so the
// wait between polls is paced: short while the pad is in use, longer once it has rested for a
// second, which keeps an idle program from waking a thousand times a second as SDL's own event
// wait does without a video subsystem.
class SdlControllers final : public platform::GameControllers {
 public:
  SdlControllers();
  explicit SdlControllers(platform::PollPacing pacing);
  ~SdlControllers() override;
  SdlControllers(const SdlControllers&) = delete;
  SdlControllers& operator=(const SdlControllers&) = delete;

  [[nodiscard]] platform::PadProbe list_gamepads() override;
  [[nodiscard]] std::optional<std::vector<platform::PadEvent>> read_events(
      std::chrono::milliseconds max_wait) override;

 private:
  bool ensure_open();
  void close_pad();
  void apply(const SDL_Event& event);
  [[nodiscard]] platform::PadSnapshot current_state() const;

  const platform::PollPacing pacing_;
  bool initialised_ = false;
  _SDL_GameController* pad_ = nullptr;
  int pad_instance_ = -1;
  bool opened_ = false;  // the pad was opened since the last read
  platform::PadSnapshot snapshot_;
  std::chrono::steady_clock::time_point last_event_{};
};

}  // namespace host
