#include "qt_test_app.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

namespace test_support {

QApplication& qt_app() {
  static int argc = 1;
  static char name[] = "views_test";
  static char* argv[] = {name, nullptr};
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Never destroyed: Qt's input devices must not outlive it at exit.
  static auto* app = new QApplication(argc, argv);
  return *app;
}

bool process_events_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < limit.count()) QTest::qWait(5);
  return done();
}

}  // namespace test_support
