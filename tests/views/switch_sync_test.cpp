/*
 * Checks how a page's switches follow the real state of the machine, using two rows, a clock set
 * by hand and a counted probe. Showing the page may apply the cached map without probing. A
 * synchronisation takes the page's fresh map or runs the probe, stores the answer in the
 * application state, updates the record, and returns a step that sets the widgets. That step is
 * separate so that the slow part can run on another thread. Once a newer synchronisation has
 * stored its answer, an older one must change neither the data nor the switches.
 */
#include "views/switch_sync.h"

#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>

#include "qt_test_app.h"
#include "utils/logging.h"
#include "views/switch_cache.h"

namespace {

using utils::SwitchStates;
using views::OptionRecord;

// A fixed wall time in seconds. It is large, so kNow minus any age used in the freshness tables
// stays far from 0, the time of a cache never stored.
constexpr double kNow = 1'800'000'000;

QFrame* make_row(const std::string& key, QWidget* parent) {
  auto* row = new QFrame(parent);
  // The key property links the row to its record entry, and row_switch has to find the check box
  // behind the label in the row's layout.
  row->setProperty("key", QString::fromStdString(key));
  auto* layout = new QHBoxLayout(row);
  layout->addWidget(new QLabel(QString::fromStdString(key)));
  layout->addWidget(new QCheckBox);
  return row;
}

// The Quick page's synchronisation over two rows, with a counted probe.
class SwitchSyncTest : public test_support::QtTest {
 protected:
  SwitchSyncTest() {
    rows_->push_back(make_row("quick_power", &page_));
    rows_->push_back(make_row("quick_gamemode", &page_));
    // The binding shares the list itself, so a row that a test pushes later is synchronised as
    // well.
    sync_ = make_sync();
  }

  std::unique_ptr<views::SwitchSynchroniser> make_sync() {
    // The cache and its time are named by pointers to members of AppState, so the class itself is
    // not bound to the quick page. The clock is read through now_, which tests can move, and a map
    // is fresh for less than 300 seconds.
    return std::make_unique<views::SwitchSynchroniser>(
        state_,
        views::SwitchPageBinding{.view_name = "quick optimize",
                                 .cached_name = "quick optimize",
                                 .cache = &utils::AppState::cache_quick,
                                 .cache_time = &utils::AppState::cache_time_quick,
                                 .options = &options_,
                                 .rows = rows_,
                                 .get_states_func =
                                     [this] {
                                       // Counted before probe_ runs, so a probe can tell from the
                                       // counter which call it is serving.
                                       ++probes_;
                                       return probe_ ? probe_() : live_;
                                     }},
        [this] { return now_; }, std::chrono::seconds(300), utils::get_logger("test"));
  }

  // Ages in seconds; negative for never stored.
  void set_times(double quick_age, double full_age, double debloat_age) {
    // An age of 299 gives 1'799'999'701, one second inside the limit, and a negative age gives 0.
    auto time = [](double age) { return age < 0 ? 0 : kNow - age; };
    state_.cache_time_quick = time(quick_age);
    state_.cache_time_full = time(full_age);
    state_.cache_time_debloat = time(debloat_age);
  }

  bool shown(int row) { return views::row_switch((*rows_)[row])->isChecked(); }

  void run_sync(bool force = false) {
    views::UiStep step = sync_->sync_switches_generic(force);
    // An empty step means there is nothing to set on the widgets, and it must not be called.
    if (step) step();
  }

  QWidget page_;
  utils::AppState state_;
  OptionRecord options_ = {{"quick_power", true}, {"quick_gamemode", true}};
  std::shared_ptr<views::RowList> rows_ = std::make_shared<views::RowList>();
  SwitchStates live_ = {{"quick_power", false}, {"quick_gamemode", true}};
  std::function<SwitchStates()> probe_;
  // Atomic because one test runs the probe on a second thread.
  std::atomic<int> probes_{0};
  double now_ = kNow;
  // Declared last and so destroyed first, while the state, the record and the rows it works on
  // still exist.
  std::unique_ptr<views::SwitchSynchroniser> sync_;
};

struct ShowCase {
  const char* name;
  double quick_age, full_age, debloat_age;
  bool cached_map;  // this page's map present (else dropped to none)
  bool applied;
};

TEST_F(SwitchSyncTest, ViewSwitchAppliesTheCacheOnlyWhileAllThreePairsAreFresh) {
  const std::vector<ShowCase> cases = {
      {"all fresh", 10, 20, 299, true, true},
      {"another page stale", 10, 10, 301, true, false},
      {"another page never loaded", 10, 10, -1, true, false},
      {"this page's map dropped", 10, 10, 10, false, false},
  };
  for (const ShowCase& c : cases) {
    // Both values are the opposite of the cached map, so quick_gamemode becomes true only if the
    // map was applied.
    options_ = {{"quick_power", true}, {"quick_gamemode", false}};
    views::set_row_switches(*rows_, options_);
    set_times(c.quick_age, c.full_age, c.debloat_age);
    state_.cache_quick =
        c.cached_map ? std::optional(SwitchStates{{"quick_power", false}, {"quick_gamemode", true}})
                     : std::nullopt;
    EXPECT_EQ(sync_->apply_cached_on_show(), c.applied) << c.name;
    EXPECT_EQ(options_["quick_gamemode"].get<bool>(), c.applied) << c.name;
    EXPECT_EQ(shown(1), c.applied) << c.name;
    EXPECT_EQ(probes_, 0) << c.name;
  }
}

TEST_F(SwitchSyncTest, BackgroundSyncUsesThisPagesFreshMapWithoutProbing) {
  // The debloat pair is 400 seconds old, which blocks the view switch. The synchronisation looks
  // at its own pair only, and that is 10 seconds old.
  set_times(10, 10, 400);  // the view switch applied nothing
  state_.cache_quick = SwitchStates{{"quick_power", false}};
  run_sync();
  EXPECT_EQ(probes_, 0);
  EXPECT_FALSE(options_["quick_power"].get<bool>());
  EXPECT_FALSE(shown(0));
  EXPECT_TRUE(shown(1)) << "a key the map lacks keeps its record value";
}

struct ProbeCase {
  const char* name;
  std::optional<SwitchStates> cached;
  double age;
  bool force;
};

TEST_F(SwitchSyncTest, ProbesWhenTheCacheCannotServeAndStoresTheTimeBeforeTheProbe) {
  // Each case rules out the cache in its own way. An age of 300 is already stale, while 299 still
  // passed above, and an age of kNow makes the stored time 0.
  const std::vector<ProbeCase> cases = {
      {"forced while fresh", SwitchStates{{"quick_power", true}}, 5, true},
      {"stale", SwitchStates{{"quick_power", true}}, 300, false},
      {"dropped", std::nullopt, 5, false},
      {"empty map stored", SwitchStates{}, 5, false},
      {"expired by a language change", SwitchStates{{"quick_power", true}}, kNow, false},
  };
  for (const ProbeCase& c : cases) {
    probes_ = 0;
    state_.cache_quick = c.cached;
    state_.cache_time_quick = kNow - c.age;
    probe_ = [this] {
      // The clock moves 7 seconds during the probe, yet the stored time must be kNow. The map
      // therefore ages from the start of the probe and not from its end.
      now_ += 7;  // the probe takes time
      return live_;
    };
    // The probe of the previous case left the clock 7 seconds ahead.
    now_ = kNow;
    run_sync(c.force);
    EXPECT_EQ(probes_, 1) << c.name;
    EXPECT_EQ(state_.cache_quick, live_) << c.name;
    EXPECT_EQ(state_.cache_time_quick, kNow) << c.name;
    EXPECT_FALSE(shown(0)) << c.name;
  }
}

TEST_F(SwitchSyncTest, EmptyProbeAnswerIsStoredButNeverServesTheNextSync) {
  live_ = {};
  run_sync();
  run_sync();
  // The first answer is stored with a fresh time, but an empty map counts as no answer, so the
  // second run probes again.
  EXPECT_EQ(probes_, 2);
  // An empty map is a stored value, unlike nullopt, which stands for no map at all.
  EXPECT_EQ(state_.cache_quick, SwitchStates{});
}

TEST_F(SwitchSyncTest, KeysTheProbeDoesNotReportKeepTheirValues) {
  options_["network_dns_provider"] = "google";
  options_["disable_copilot"] = true;
  // The new check box starts unchecked, so finding it on below means that the step copied it from
  // the record, not from the probe.
  rows_->push_back(make_row("disable_copilot", &page_));
  run_sync(true);
  EXPECT_EQ(options_["network_dns_provider"], "google");
  EXPECT_TRUE(options_["disable_copilot"].get<bool>());
  EXPECT_TRUE(shown(2)) << "its switch shows the record";
}

TEST_F(SwitchSyncTest, OlderSyncFinishingLastChangesNothing) {
  // Promises, not std::latch, which hangs under the MinGW runtime.
  std::promise<void> probing;
  std::promise<void> release;
  // A shared future, because probe_ is a std::function and needs a copyable callable, which a
  // plain future would not allow.
  auto released = release.get_future().share();
  probe_ = [&, released] {
    // The first call reports that it is running and then blocks; the second call passes straight
    // through with the live values.
    if (probes_ == 1) {
      probing.set_value();
      released.wait();
      return SwitchStates{{"quick_power", true}, {"quick_gamemode", true}};  // outdated
    }
    return live_;
  };
  auto older =
      std::async(std::launch::async, [this] { return sync_->sync_switches_generic(true); });
  // Ensures that the older synchronisation has started before the newer one does; otherwise their
  // order would be left to chance.
  probing.get_future().wait();
  views::UiStep newer = sync_->sync_switches_generic(true);
  // Released only after the newer one has stored, so the outdated answer arrives last.
  release.set_value();
  views::UiStep old_step = older.get();

  EXPECT_EQ(state_.cache_quick, live_);
  EXPECT_FALSE(options_["quick_power"].get<bool>());
  // The older run may return no step or one that does nothing; both are accepted as long as the
  // switch ends up right.
  if (old_step) old_step();
  ASSERT_TRUE(newer);
  newer();
  EXPECT_FALSE(shown(0));
}

TEST_F(SwitchSyncTest, AnOlderUiStepSetsNothingOnceANewerSyncStored) {
  views::UiStep first = sync_->sync_switches_generic(true);
  live_ = {{"quick_power", true}, {"quick_gamemode", false}};
  views::UiStep second = sync_->sync_switches_generic(true);
  // The steps run in reverse order. The first one carries off and on, the second on and off, and
  // the second pair must remain.
  second();
  first();
  EXPECT_TRUE(shown(0));
  EXPECT_FALSE(shown(1));
}

TEST_F(SwitchSyncTest, FailingProbeIsLoggedAndLeavesEverythingAsItWas) {
  probe_ = []() -> SwitchStates { throw std::runtime_error("pool gone"); };
  // The exception stays inside the synchronisation, and the caller gets an empty step.
  EXPECT_FALSE(sync_->sync_switches_generic(true));
  EXPECT_TRUE(options_["quick_power"].get<bool>());
  EXPECT_FALSE(state_.cache_quick.has_value());
}

TEST_F(SwitchSyncTest, DropKeepsTheTime) {
  state_.cache_quick = live_;
  state_.cache_time_quick = kNow;
  // Only the map is removed. Its absence is enough to force the next probe, even though the time
  // still looks fresh.
  sync_->drop_cache();
  EXPECT_FALSE(state_.cache_quick.has_value());
  EXPECT_EQ(state_.cache_time_quick, kNow);
}

}  // namespace
