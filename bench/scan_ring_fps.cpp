// A measurement, not a benchmark of Google Benchmark's kind: the scan view's tick ring running
// for a set time on the offscreen platform, painted in a shown window as during a scan. Prints
// the frames per second of its loop and the processor time it took, in percent of one core.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include "utils/colors.h"
#include "views/scan_ticks.h"

namespace {

double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM",
          qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  const double run_seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  QWidget window;
  window.resize(600, 500);
  auto* column = new QVBoxLayout(&window);
  auto* ticks = new views::ScanTicks(utils::COLORS, nullptr, 130);
  auto* text = new QLabel;
  auto* subtext = new QLabel;
  auto* status = new QLabel;
  column->addWidget(ticks);
  column->addWidget(text);
  column->addWidget(subtext);
  column->addWidget(status);
  window.show();
  ticks->reset();
  auto& state = ticks->animation_state();
  state.animation_running = true;
  state.scan_text_widgets = {text, subtext, status};
  ticks->animate_loop();
  QElapsedTimer elapsed;
  elapsed.start();
  const double cpu_start = cpu_seconds();
  while (elapsed.elapsed() < run_seconds * 1000)
    app.processEvents(QEventLoop::WaitForMoreEvents, 50);
  const double wall = elapsed.elapsed() / 1000.0;
  const double cpu = cpu_seconds() - cpu_start;
  std::printf(
      "frames %d in %.2f s: %.1f frames/s, processor %.2f s: %.1f%% of one core, %d ticks lit\n",
      ticks->frames_run(), wall, ticks->frames_run() / wall, cpu, 100 * cpu / wall,
      ticks->lit_count());
  return 0;
}
