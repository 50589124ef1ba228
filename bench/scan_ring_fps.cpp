// A measurement, not a benchmark of Google Benchmark's kind: the tick ring of the real scan view
// (the window of the program against the simulated PC) running for a set time, as during a
// scan but without the scan's own work. Prints, for the page idle and then with the ring
// running, the frames per second of the loop, the paints of the ring, and the processor time the
// process took, in percent of one core: the ring's cost is the difference.
//
//   scan_ring_fps [SECONDS]    on the platform QT_QPA_PLATFORM names, offscreen when unset
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QLabel>
#include <QTimer>

#include "app/page_builder.h"
#include "platform/sim/machine.h"
#include "utils/json_io.h"
#include "views/scan_ticks.h"
#include "views/scan_views.h"
#include "views/theme.h"

namespace {

double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

class KeptProcessTree final : public platform::OwnProcessTree {
 public:
  bool terminate_own_process_tree() override { return true; }
};

// Counts the paint events of the object it watches.
class PaintCounter final : public QObject {
 public:
  int paints = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  views::apply_theme(app, utils::COLORS);
  const double run_seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  const auto sandbox = std::filesystem::temp_directory_path() / "torvane-bench-scan-ring";
  std::filesystem::remove_all(sandbox);
  std::filesystem::create_directories(sandbox);
  (void)utils::write_json_file(sandbox / "app_settings.json",
                               {{"language", "en"}, {"disclaimer_accepted", true}});
  {
    const auto machine = sim::Machine::fresh({.sandbox = sandbox / "pc"});
    KeptProcessTree tree;
    app::PageBuilder builder(app::AppEnvironment{.windows = *machine,
                                                 .process_tree = tree,
                                                 .data_dir = sandbox,
                                                 .assets_dir = sandbox,
                                                 .builders = {views::scan_views_builder()}});
    builder.main();
    while (builder.state().current_view != "scan") app.processEvents();
    for (int i = 0; i < 50; ++i) app.processEvents();

    auto* ticks = builder.page().findChild<views::ScanTicks*>(QStringLiteral("scan_ticks"));
    const auto label = [&](const char* name) {
      return builder.page().findChild<QLabel*>(QString::fromLatin1(name));
    };
    PaintCounter counter;
    ticks->installEventFilter(&counter);
    const auto measure = [&](const char* what) {
      const int frames_before = ticks->frames_run();
      const int paints_before = counter.paints;
      QElapsedTimer elapsed;
      elapsed.start();
      const double cpu_start = cpu_seconds();
      QEventLoop loop;
      QTimer::singleShot(static_cast<int>(run_seconds * 1000), &loop, &QEventLoop::quit);
      loop.exec();
      const double wall = elapsed.elapsed() / 1000.0;
      const double cpu = cpu_seconds() - cpu_start;
      const int frames = ticks->frames_run() - frames_before;
      std::printf(
          "%s, %s: %d frames in %.2f s: %.1f frames/s, %d ring paints, processor %.2f s: "
          "%.1f%% of one core, %d ticks lit\n",
          qPrintable(QApplication::platformName()), what, frames, wall, frames / wall,
          counter.paints - paints_before, cpu, 100 * cpu / wall, ticks->lit_count());
    };
    // The page alone first, so that the ring's share is the difference.
    measure("idle page");
    ticks->reset();
    auto& state = ticks->animation_state();
    state.animation_running = true;
    state.update_target = ticks;
    state.scan_text_widgets = {label("scan_button_text"), label("scan_button_subtext"),
                               label("scan_status_text")};
    ticks->set_scan_progress(40, "Network");
    ticks->animate_loop();
    measure("ring running");
  }
  std::filesystem::remove_all(sandbox);
  return 0;
}
