#include "utils/gamepad_handler.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/pad_snapshot.h"

namespace {

using namespace std::chrono_literals;
using platform::PadCode;
using platform::PadEvent;
using Outcome = platform::PadProbe::Outcome;

// A controller library whose events the test feeds; a read waits for them like a real one.
class FakeControllers final : public platform::GameControllers {
 public:
  platform::PadProbe probe;

  platform::PadProbe list_gamepads() override { return probe; }

  std::optional<std::vector<PadEvent>> read_events(std::chrono::milliseconds max_wait) override {
    std::unique_lock guard(lock_);
    ++reads_;
    if (!connected_) return std::nullopt;
    changed_.wait_for(guard, max_wait, [this] { return !events_.empty() || !connected_; });
    std::vector<PadEvent> batch(events_.begin(), events_.end());
    events_.clear();
    return batch;
  }

  void send(std::vector<PadEvent> events) {
    {
      std::lock_guard guard(lock_);
      events_.insert(events_.end(), events.begin(), events.end());
    }
    changed_.notify_all();
  }
  void unplug() {
    {
      std::lock_guard guard(lock_);
      connected_ = false;
    }
    changed_.notify_all();
  }
  int reads() {
    std::lock_guard guard(lock_);
    return reads_;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<PadEvent> events_;
  bool connected_ = true;
  int reads_ = 0;
};

// Counts every callback; start and back are left out as the application leaves them.
struct Calls {
  std::mutex lock;
  std::map<std::string, int> count;

  std::function<void()> counter(const char* name) {
    return [this, name] {
      std::lock_guard guard(lock);
      ++count[name];
    };
  }
  int of(const char* name) {
    std::lock_guard guard(lock);
    return count[name];
  }
  utils::GamepadCallbacks callbacks() {
    return {.on_up = counter("up"),
            .on_down = counter("down"),
            .on_left = counter("left"),
            .on_right = counter("right"),
            .on_a = counter("a"),
            .on_b = counter("b"),
            .on_scroll_up = counter("scroll_up"),
            .on_scroll_down = counter("scroll_down")};
  }
};

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(2ms);
  return done();
}

TEST(GamepadProbeTest, PrintsWhatItFound) {
  struct Case {
    platform::PadProbe probe;
    bool available;
    std::string printed;
  };
  const Case cases[] = {
      {{Outcome::found, {"Pad One", "Pad Two"}, ""},
       true,
       "[GAMEPAD] Found 2 gamepad(s)\n[GAMEPAD]   #0: Pad One\n[GAMEPAD]   #1: Pad Two\n"},
      {{Outcome::none, {}, ""}, false, ""},
      {{Outcome::error, {}, "no joystick subsystem"},
       false,
       "[GAMEPAD] Init error: no joystick subsystem\n"},
  };
  for (const Case& c : cases) {
    FakeControllers controllers;
    controllers.probe = c.probe;
    std::ostringstream console;
    EXPECT_EQ(utils::probe_gamepads(controllers, console), c.available);
    EXPECT_EQ(console.str(), c.printed);
  }
  FakeControllers missing;
  missing.probe = {Outcome::library_missing, {}, "none answers"};
  std::ostringstream console;
  EXPECT_FALSE(utils::probe_gamepads(missing, console));
  EXPECT_NE(console.str().find("not installed"), std::string::npos);
}

TEST(GamepadHandlerTest, EventsBecomeCallbacksOncePerPush) {
  FakeControllers controllers;
  Calls calls;
  std::ostringstream console;
  utils::GamepadHandler handler(controllers, true, calls.callbacks(), console);
  struct Step {
    PadEvent event;
    const char* fires;  // nullptr: nothing
  };
  const Step steps[] = {
      {{PadCode::hat0y, -1}, "up"},
      {{PadCode::hat0y, 0}, nullptr},
      {{PadCode::hat0y, 1}, "down"},
      {{PadCode::hat0x, -1}, "left"},
      {{PadCode::hat0x, 1}, "right"},
      {{PadCode::abs_y, 16384}, nullptr},  // exactly half travel is inside
      {{PadCode::abs_y, 16385}, "up"},
      {{PadCode::abs_y, 32767}, nullptr},  // held: no repeat
      {{PadCode::abs_y, 16000}, nullptr},  // back inside re-arms
      {{PadCode::abs_y, -20000}, "down"},
      {{PadCode::abs_x, 30000}, "right"},  // the other axis is armed on its own
      {{PadCode::abs_x, 0}, nullptr},
      {{PadCode::abs_x, -30000}, "left"},
      {{PadCode::btn_south, 1}, "a"},
      {{PadCode::btn_south, 0}, nullptr},
      {{PadCode::btn_east, 1}, "b"},
      {{PadCode::btn_start, 1}, nullptr},  // no callback given
      {{PadCode::btn_select, 1}, nullptr},
      {{PadCode::other, 1}, nullptr},
  };
  std::map<std::string, int> expected;
  for (const Step& step : steps) {
    handler.handle_event(step.event);
    if (step.fires) ++expected[step.fires];
    for (const char* name : {"up", "down", "left", "right", "a", "b"}) {
      EXPECT_EQ(calls.of(name), expected[name])
          << name << " after event state " << step.event.state;
    }
  }
  handler.handle_event({PadCode::abs_ry, 30000});
  EXPECT_TRUE(handler.scroll_active());
  EXPECT_EQ(handler.scroll_direction(), -1) << "right stick up scrolls up";
  handler.handle_event({PadCode::abs_ry, -16384});
  EXPECT_FALSE(handler.scroll_active());
  EXPECT_EQ(handler.scroll_direction(), 0);
}

TEST(GamepadHandlerTest, WithoutAGamepadNothingStarts) {
  FakeControllers controllers;
  Calls calls;
  std::ostringstream console;
  utils::GamepadHandler handler(controllers, false, calls.callbacks(), console);
  handler.start();
  EXPECT_FALSE(handler.running());
  EXPECT_EQ(console.str(), "");
  EXPECT_EQ(controllers.reads(), 0);
}

TEST(GamepadHandlerTest, ThreadsReadScrollAndRetryAfterAnUnplug) {
  FakeControllers controllers;
  Calls calls;
  std::ostringstream console;
  utils::GamepadHandler handler(
      controllers, true, calls.callbacks(), console,
      {.scroll_interval = 20ms, .retry_after_failure = 10ms, .read_wait = 50ms});
  handler.start();
  EXPECT_EQ(console.str(), "[GAMEPAD] Handler started\n");
  controllers.send({{PadCode::btn_south, 1}, {PadCode::btn_south, 0}});
  EXPECT_TRUE(wait_until([&] { return calls.of("a") == 1; }));

  controllers.send({{PadCode::abs_ry, -30000}});
  EXPECT_TRUE(wait_until([&] { return calls.of("scroll_down") >= 3; })) << "repeats while held";
  controllers.send({{PadCode::abs_ry, 0}});
  EXPECT_TRUE(wait_until([&] { return !handler.scroll_active(); }));
  std::this_thread::sleep_for(30ms);  // a step under way when the stick came back ends
  const int steps = calls.of("scroll_down");
  const long wakeups = handler.scroll_wakeups();
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(calls.of("scroll_down"), steps) << "released: no more steps";
  EXPECT_EQ(handler.scroll_wakeups(), wakeups) << "the scroll thread sleeps at rest";
  EXPECT_EQ(calls.of("scroll_up"), 0);

  controllers.unplug();
  const int reads = controllers.reads();
  EXPECT_TRUE(wait_until([&] { return controllers.reads() >= reads + 3; })) << "keeps retrying";
  handler.stop();
  EXPECT_FALSE(handler.running());
}

TEST(PadSnapshotTest, ChangesBecomeEventsAndDownwardAxesAreFlipped) {
  platform::PadSnapshot before;
  platform::PadSnapshot after;
  after.dpad_up = true;
  after.left_y = 20000;
  after.b = true;
  EXPECT_EQ(platform::pad_events_between(before, after),
            (std::vector<PadEvent>{
                {PadCode::hat0y, -1}, {PadCode::abs_y, 20000}, {PadCode::btn_east, 1}}));
  EXPECT_TRUE(platform::pad_events_between(after, after).empty());
  platform::PadSnapshot released = after;
  released.dpad_up = false;
  released.dpad_down = true;
  EXPECT_EQ(platform::pad_events_between(after, released),
            (std::vector<PadEvent>{{PadCode::hat0y, 1}}));
  EXPECT_EQ(platform::flip_axis(-32768), 32767);
  EXPECT_EQ(platform::flip_axis(32767), -32767);
  EXPECT_EQ(platform::flip_axis(-16385), 16385);
}

}  // namespace
