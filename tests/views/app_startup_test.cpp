#include "views/app_startup.h"

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>

#include "qt_test_app.h"
#include "translations/translations.h"
#include "utils/logging.h"

namespace {

using namespace std::chrono_literals;
using utils::SwitchStates;

constexpr double kNow = 1'800'000'000;

TEST(PrewarmCache, ProbesRunTogetherAndEachStoresItsAnswerWithItsTime) {
  utils::AppState state;
  std::atomic<int> started{0};
  std::atomic<bool> all_seen_together{true};
  const auto probe = [&](SwitchStates answer) {
    return [&, answer] {
      ++started;
      const auto limit = std::chrono::steady_clock::now() + 5s;
      while (started < 3 && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
      if (started < 3) all_seen_together = false;
      return answer;
    };
  };
  test_support::qt_app();
  views::prewarm_cache({.quick = probe({{"quick_power", true}}),
                        .full = probe({{"power_usb", false}}),
                        .debloat = [&]() -> SwitchStates {
                          probe({})();
                          throw std::runtime_error("probe failed");
                        }},
                       state, *utils::get_logger("test"), {.wall_seconds = [] { return kNow; }});
  EXPECT_TRUE(all_seen_together) << "the three probes run at once";
  std::lock_guard guard(state.state_lock);
  EXPECT_EQ(state.cache_quick, (SwitchStates{{"quick_power", true}}));
  EXPECT_EQ(state.cache_time_quick, kNow);
  EXPECT_EQ(state.cache_full, (SwitchStates{{"power_usb", false}}));
  EXPECT_EQ(state.cache_debloat, std::nullopt) << "a failing probe stores nothing";
  EXPECT_EQ(state.cache_time_debloat, 0);
}

TEST(PrewarmCache, LoaderThatOutlastsItsWaitStoresItsAnswerLater) {
  test_support::qt_app();
  utils::AppState state;
  std::promise<void> release;
  auto released = release.get_future().share();
  std::atomic<bool> stored{false};
  views::prewarm_cache({.quick =
                            [released] {
                              released.wait();
                              return SwitchStates{{"quick_tcp", true}};
                            }},
                       state, *utils::get_logger("test"),
                       {.wait_each = 10ms, .wall_seconds = [] { return kNow; }});
  {
    std::lock_guard guard(state.state_lock);
    EXPECT_EQ(state.cache_quick, std::nullopt) << "the pre-warm ended without waiting longer";
  }
  release.set_value();
  EXPECT_TRUE(test_support::process_events_until([&] {
    std::lock_guard guard(state.state_lock);
    return state.cache_quick.has_value();
  }));
}

class HeaderStatsTest : public test_support::QtTest {
 protected:
  HeaderStatsTest() {
    auto* row = new QVBoxLayout(&page_);
    for (const char* key : {"cpu", "ram", "gpu", "disk"}) {
      auto* label = new QLabel(QStringLiteral("--"));
      row->addWidget(label);
      labels_[key] = label;
    }
  }

  views::HeaderStatsTask* start(views::SystemStats stats) {
    return views::update_system_stats(
        &page_, labels_, translations::get_text, [] { return std::string("es"); },
        [this, stats] {
          ++reads_;
          read_on_ui_ = QThread::currentThread() == qApp->thread();
          return stats;
        },
        utils::get_logger("test"),
        {.focused_interval = 20ms, .unfocused_interval = 20ms, .has_focus = [this] {
           return focused_.load();
         }});
  }

  QWidget page_;
  std::map<std::string, QLabel*> labels_;
  std::atomic<bool> focused_{false};
  std::atomic<int> reads_{0};
  std::atomic<bool> read_on_ui_{true};
};

TEST_F(HeaderStatsTest, ReadsNothingWithoutFocusThenShowsTheFiguresOffTheUiThread) {
  start({.cpu_percent = 12.5, .memory_percent = 62.5, .disk_percent = 3.5});
  QTest::qWait(100);
  EXPECT_EQ(reads_, 0);
  EXPECT_EQ(labels_["cpu"]->text(), "--");

  focused_ = true;
  ASSERT_TRUE(test_support::process_events_until([&] { return labels_["cpu"]->text() != "--"; }));
  EXPECT_FALSE(read_on_ui_) << "a reading can wait for the GPU tool: never on the UI loop";
  EXPECT_EQ(labels_["cpu"]->text(), "CPU: 12%") << "halves round to even";
  EXPECT_EQ(labels_["ram"]->text(), "RAM: 62%") << "halves round to even";
  EXPECT_EQ(labels_["disk"]->text(), "Disk: 4%");
  EXPECT_EQ(labels_["gpu"]->text().toStdString(),
            translations::get_text("gpu_not_available", "es"));
}

TEST_F(HeaderStatsTest, ShowsTheGpuFigureWhenThereIsOne) {
  focused_ = true;
  start({.gpu_percent = 41.6});
  ASSERT_TRUE(test_support::process_events_until([&] { return labels_["gpu"]->text() != "--"; }));
  EXPECT_EQ(labels_["gpu"]->text(), "GPU: 42%");
}

// A view that counts its paints.
class CountingView : public QWidget {
 public:
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent*) override { ++paints; }
};

TEST(WarmupViews, DrawsEveryViewOnceAndLeavesOnlyTheCurrentOneShown) {
  test_support::qt_app();
  QWidget page;
  page.resize(400, 300);
  auto* layout = new QVBoxLayout(&page);
  std::vector<std::pair<std::string, QWidget*>> views;
  std::map<std::string, CountingView*> counted;
  for (const char* id : {"scan", "quick_optimize", "maintenance", "shadow_profile"}) {
    auto* view = new CountingView;
    view->hide();
    layout->addWidget(view);
    views.emplace_back(id, view);
    counted[id] = view;
  }
  page.show();
  utils::AppState state;
  state.current_view = "maintenance";
  views::warmup_views(views, *utils::get_logger("test"), &state);
  for (const auto& [id, view] : counted) {
    EXPECT_EQ(view->paints, id == "scan" ? 0 : id == "maintenance" ? 2 : 1) << id;
    EXPECT_EQ(view->isVisible(), id == "maintenance") << id;
  }
  EXPECT_EQ(state.current_view, "maintenance");
}

}  // namespace
