/*
 * Covers the ring of 100 ticks that shows scan progress: where each tick sits, how elapsed time
 * turns into a percentage, and how the frames light the ticks. Most tests call the frame function
 * directly with a hand-set clock, so the counts are exact. One test lets real timer frames run, to
 * show that a restart leaves a single loop. Time alone stops at 98 ticks, and the ring fills when
 * completion is signalled.
 */
#include "views/scan_ticks.h"

#include <cmath>

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QLabel>

#include "qt_test_app.h"
#include "utils/colors.h"

namespace {

using views::ScanTicks;

// With 3.6 degrees a tick, left is 127.5 + 108 * sin(angle) and top is 117.5 - 108 * cos(angle).
// Tick 25 is at 90 degrees, which gives 127.5 + 108 = 235.5 and 117.5. The positions get a small
// tolerance because sine and cosine round.
TEST(ScanTickGeometry, TicksRunClockwiseFromTwelveAroundTheCentre) {
  struct Case {
    int index;
    double left, top, angle;
  };
  // Tick 0 straight up, 25 at three o'clock, 50 at six, 75 at nine.
  for (const Case& c : {Case{0, 127.5, 9.5, 0}, Case{25, 235.5, 117.5, 90},
                        Case{50, 127.5, 225.5, 180}, Case{75, 19.5, 117.5, 270}}) {
    const views::TickPlace place = views::tick_place(c.index, 130);
    EXPECT_NEAR(place.left, c.left, 1e-9) << c.index;
    EXPECT_NEAR(place.top, c.top, 1e-9) << c.index;
    EXPECT_DOUBLE_EQ(place.angle, c.angle) << c.index;
  }
  EXPECT_DOUBLE_EQ(views::tick_place(1, 130).angle, 3.6);
}

// The cast cuts off the fraction as a tick count would. The curve climbs to 93 in 8 seconds, then
// slows to 96 at 11 and stays at 98 from 13.4 seconds on.
TEST(ScanTickCurve, LitTicksFollowTimeAndNeverReachTheLastWithoutCompletion) {
  struct Case {
    double seconds;
    int ticks;
  };
  for (const Case& c : {Case{0, 0}, Case{4, 46}, Case{8, 93}, Case{11, 96}, Case{13.4, 98},
                        Case{20, 98}, Case{30, 98}, Case{60, 98}}) {
    EXPECT_EQ(static_cast<int>(views::time_percent(c.seconds)), c.ticks) << c.seconds;
  }
}

class ScanTicksTest : public test_support::QtTest {
 protected:
  // Steps the animation by hand. No event loop runs in between, so timer frames cannot add to the
  // count.
  void run_frames(int count) {
    for (int i = 0; i < count; ++i) ticks_._frame();
  }
  // The reset has to come first, because it stops a running loop. The flag is set before the loop
  // starts, as a cleared flag marks the animation as finished.
  void start() {
    ticks_.reset();
    ticks_.animation_state().animation_running = true;
    ticks_.animation_state().scan_text_widgets = {&text_, &subtext_, &status_};
    ticks_.animate_loop();
  }

  double now_ = 100;
  // Declared before the ticks, which keep pointers to these labels and so must be destroyed first.
  QLabel text_, subtext_, status_;
  ScanTicks ticks_{utils::COLORS, nullptr, 130, [this] { return now_; }};
};

TEST_F(ScanTicksTest, RingAtSetTimesLightsAtMostTwoTicksAFrame) {
  start();
  now_ += 4;
  run_frames(10);
  EXPECT_EQ(ticks_.lit_count(), 20);  // two a frame towards the 46 of 4 s
  // Twenty more frames could light 40 ticks, but the target for 4 seconds stops the ring at 46.
  run_frames(20);
  EXPECT_EQ(ticks_.lit_count(), 46);
  EXPECT_EQ(ticks_.animation_state().current_lit.load(), 46);
  now_ += 26;  // 30 s
  run_frames(40);
  EXPECT_EQ(ticks_.lit_count(), 98);
  // The 98 lit ticks are numbers 0 to 97, so 98 is the first dark one.
  EXPECT_FALSE(ticks_.is_lit(98));
  EXPECT_EQ(text_.text(), "98%");
}

TEST_F(ScanTicksTest, CompletionFillsThreeAFrameAndEndsTheLoop) {
  start();
  ticks_.animation_state().complete_circle_and_stop = true;
  // At three a frame, 33 frames light 99 ticks, so 34 is the fewest that fill the ring.
  run_frames(34);
  EXPECT_EQ(ticks_.lit_count(), 100);
  EXPECT_TRUE(ticks_.loop_running() || !ticks_.animation_state().animation_running);
  // The loop may go on for some frames after the ring is full, so these give it time to end and
  // clear its flag.
  run_frames(10);
  EXPECT_FALSE(ticks_.animation_state().animation_running);
  EXPECT_FALSE(ticks_.loop_running());
}

TEST_F(ScanTicksTest, ResetAndRestartInOneFrameKeepOneLoop) {
  start();
  ticks_.reset();
  start();
  EXPECT_TRUE(ticks_.loop_running());
  now_ += 8;
  // Real timer frames: one loop lights at most two ticks per frame it ran.
  ASSERT_TRUE(test_support::process_events_until([this] { return ticks_.frames_run() >= 5; }));
  EXPECT_LE(ticks_.lit_count(), 2 * ticks_.frames_run());
  ticks_.reset();
  EXPECT_FALSE(ticks_.loop_running());
  const int lit = ticks_.lit_count();
  EXPECT_EQ(lit, 0);
  // Gives a frame left over from before the reset its chance to fire. At 8 seconds the target is
  // 93, so such a frame would light ticks at once.
  QCoreApplication::processEvents();
  EXPECT_EQ(ticks_.lit_count(), 0);
}

TEST_F(ScanTicksTest, ProgressReportsOnlyRiseAndNameTheirCategory) {
  ticks_.set_scan_progress(40, "Debloat");
  // A report counts when it is above the current target: 25 is lower and the second 40 is equal,
  // so both are ignored along with their names.
  ticks_.set_scan_progress(25, "Startup Apps");
  ticks_.set_scan_progress(40, "Again");
  EXPECT_EQ(ticks_.animation_state().target_percent.load(), 40);
  EXPECT_EQ(ticks_.animation_state().target_category(), "Debloat");
  EXPECT_EQ(ticks_.animation_state().target_status(), "Analyzing Debloat...");
  ticks_.set_scan_progress(100, "Done", "All done");
  // A report of 100 is held at 99, leaving the last step to completion. The third argument
  // replaces the status otherwise built from the category.
  EXPECT_EQ(ticks_.animation_state().target_percent.load(), 99);
  EXPECT_EQ(ticks_.animation_state().target_status(), "All done");
}

TEST_F(ScanTicksTest, UpdateAndColourLightTheirTicks) {
  ticks_.update(50);
  EXPECT_TRUE(ticks_.is_lit(49));
  EXPECT_FALSE(ticks_.is_lit(50));
  // Setting a colour lights the whole ring, not just the 50 ticks already lit.
  ticks_.set_color(utils::COLORS.warning);
  EXPECT_EQ(ticks_.lit_count(), 100);
  EXPECT_EQ(ticks_.lit_color(), utils::COLORS.warning);
  ticks_.set_color("#123456");
  // This colour is not taken over: the ring falls back to the success colour.
  EXPECT_EQ(ticks_.lit_color(), utils::COLORS.success);
  ticks_.reset();
  EXPECT_EQ(ticks_.lit_count(), 0);
}

}  // namespace
