// Time from a sidebar click to the switch page shown and painted, on the offscreen platform
// against the simulated PC: with all three switch-state caches fresh (the cached states are
// applied and no worker starts) and with them expired (the click starts the background
// synchronisation and returns without waiting for it).
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QTest>

#include "app/page_builder.h"
#include "platform/sim/machine.h"
#include "utils/json_io.h"
#include "views/menu.h"
#include "views/optimization_views.h"

namespace {

class KeptProcessTree final : public platform::OwnProcessTree {
 public:
  bool terminate_own_process_tree() override { return true; }
};

QApplication& application() {
  static int argc = 1;
  static char name[] = "view_switch_bench";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static auto* app = new QApplication(argc, argv);
  return *app;
}

struct Rig {
  Rig() {
    application();
    sandbox = std::filesystem::temp_directory_path() / "torvane-bench-view-switch";
    std::filesystem::remove_all(sandbox);
    std::filesystem::create_directories(sandbox);
    (void)utils::write_json_file(sandbox / "app_settings.json",
                                 {{"language", "en"}, {"disclaimer_accepted", true}});
    machine = sim::Machine::fresh({.sandbox = sandbox / "pc"});
    builder = std::make_unique<app::PageBuilder>(app::AppEnvironment{
        .windows = *machine,
        .process_tree = tree,
        .data_dir = sandbox,
        .assets_dir = sandbox,
        .builders = {views::quick_optimize_view_builder(), views::full_optimize_view_builder(),
                     views::debloat_view_builder()}});
    builder->main();
    // The start-up's pre-warm fills the three caches.
    while (!caches_loaded()) QTest::qWait(10);
  }
  ~Rig() { std::filesystem::remove_all(sandbox); }

  bool caches_loaded() {
    utils::AppState& state = builder->state();
    std::lock_guard guard(state.state_lock);
    return state.cache_quick && state.cache_full && state.cache_debloat;
  }
  void expire_caches() {
    utils::AppState& state = builder->state();
    std::lock_guard guard(state.state_lock);
    state.cache_time_quick = state.cache_time_full = state.cache_time_debloat = 0;
  }

  std::filesystem::path sandbox;
  KeptProcessTree tree;
  std::unique_ptr<sim::Machine> machine;
  std::unique_ptr<app::PageBuilder> builder;
};

Rig& rig() {
  static Rig instance;
  return instance;
}

// Alternates between two switch pages so that every click really switches.
void click_switch_pages(benchmark::State& state, bool expire) {
  Rig& r = rig();
  const int pages[] = {*views::menu_index("quick_optimize"), *views::menu_index("full_optimize")};
  int next = 0;
  for (auto _ : state) {
    if (expire) {
      state.PauseTiming();
      r.expire_caches();
      state.ResumeTiming();
    }
    r.builder->on_menu_click(pages[next++ % 2]);
    QCoreApplication::processEvents();  // lays out and paints the page
  }
  if (expire) {
    // Let the synchronisations this run started finish outside the timing.
    QTest::qWait(2000);
  }
}

void BM_SidebarClickToSwitchPageFreshCaches(benchmark::State& state) {
  click_switch_pages(state, false);
}
void BM_SidebarClickToSwitchPageExpiredCaches(benchmark::State& state) {
  click_switch_pages(state, true);
}

BENCHMARK(BM_SidebarClickToSwitchPageFreshCaches)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SidebarClickToSwitchPageExpiredCaches)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
