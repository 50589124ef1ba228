#pragma once

#include <chrono>
#include <functional>

#include <gtest/gtest.h>

class QApplication;

namespace test_support {

// The one QApplication of a widget test binary, on the offscreen platform unless the
// environment names another. Made on first use, so listing the tests needs no display.
QApplication& qt_app();

// Runs the event loop until `done` answers true or `limit` passes; answers `done()`.
// A test fixture base that makes the application before any widget member exists.
class QtTest : public ::testing::Test {
 protected:
  QtTest() { qt_app(); }
};

bool process_events_until(const std::function<bool()>& done,
                          std::chrono::milliseconds limit = std::chrono::seconds(5));

}  // namespace test_support
