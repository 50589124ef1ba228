/*
 * Drives the view switcher over a small page of placeholder views and checks what a switch
 * changes: the visible view, the menu selection, the focus state, the option records and the
 * synchronisation that follows. Switch pages are built just before their first show, and cached
 * states are applied only when all three caches are fresh; otherwise a synchronisation starts.
 * Hooks count refreshes and record the started synchronisations, so most tests need no background
 * work. Calls from other threads are queued to the UI thread, where a newer switch can overtake
 * them.
 */
#include "views/view_switching.h"

#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "qt_test_app.h"
#include "utils/logging.h"
#include "views/focus_looks.h"
#include "views/switch_cache.h"

namespace {

using utils::SwitchStates;

// A switch row as the switch pages build it: the key on the box, the switch in its row.
QFrame* make_row(const std::string& key) {
  // The row has no parent yet; it gets one when the page's layout takes it in.
  auto* row = new QFrame;
  row->setProperty("key", QString::fromStdString(key));
  auto* layout = new QHBoxLayout(row);
  layout->addWidget(new QLabel(QString::fromStdString(key)));
  layout->addWidget(new QCheckBox);
  return row;
}

bool switch_of(QWidget* row) { return views::row_switch(row)->isChecked(); }

class ViewSwitchTest : public test_support::QtTest {
 protected:
  static constexpr double kNow = 1'800'000'000;

  ViewSwitchTest() {
    page_.resize(800, 600);
    // The layout installs itself on the page, and add_view later reaches it through
    // page_.layout().
    new QVBoxLayout(&page_);
    // isVisible is true only if all ancestors are shown as well, so the checks on the views need a
    // visible page.
    page_.show();
    // The hooks stand in for the surroundings: start_sync only notes the id, and the menu hook
    // copies the selection, which lets a test see that it was called.
    switcher_ = make_switcher(
        {.wall_seconds = [] { return kNow; },
         .refresh = [this](QWidget* view) { ++refreshes_[view]; },
         .start_sync = [this](const views::ViewParts& parts) { synced_.push_back(parts.view_id); },
         .update_menu_selection = [this] { state_.prev_menu = state_.current_menu; }});
  }

  std::unique_ptr<views::ViewSwitcher> make_switcher(views::ViewSwitcher::Hooks hooks) {
    auto switcher = std::make_unique<views::ViewSwitcher>(
        state_, &page_, views::switch_page_caches(quick_, full_, debloat_),
        utils::get_logger("test"), std::move(hooks));
    add_switch_page(*switcher, "quick_optimize", {"quick_power", "quick_gamemode"});
    add_switch_page(*switcher, "full_optimize", {"power_usb"});
    add_switch_page(*switcher, "debloat", {"disable_xbox"});
    add_view(*switcher, "scan", [this](views::ViewParts& parts) {
      // Counts the shows and returns false, so a test can tell whether the whole switch ran again.
      parts.on_show = [this] {
        ++scan_shown_;
        return false;
      };
    });
    add_view(*switcher, "results", [](views::ViewParts&) {});
    add_view(*switcher, "maintenance", [this](views::ViewParts& parts) {
      // Goes through maintenance_sync_ at the time of the call, so a test can set the work after
      // the view has been registered.
      parts.sync = [this]() -> views::UiStep {
        return maintenance_sync_ ? maintenance_sync_() : nullptr;
      };
    });
    return switcher;
  }

  void add_view(views::ViewSwitcher& switcher, const std::string& id,
                const std::function<void(views::ViewParts&)>& fill) {
    auto* view = new QWidget;
    // Hidden explicitly, because a layout shows a widget it adds to a visible parent unless the
    // widget was told to hide.
    view->hide();
    page_.layout()->addWidget(view);
    // Stored before fill runs, because add_switch_page reads this entry inside its fill function
    // to capture the view.
    views_[id] = view;
    views::ViewParts parts{.view_id = id, .name = id, .view = view};
    fill(parts);
    switcher.add_view(std::move(parts));
  }

  void add_switch_page(views::ViewSwitcher& switcher, const std::string& id,
                       std::vector<std::string> keys) {
    // Shared by the parts, the fixture and the build function. It is empty until the page is first
    // shown, so a test may look into it only after that.
    auto rows = std::make_shared<views::RowList>();
    add_view(switcher, id, [&](views::ViewParts& parts) {
      parts.switch_containers = rows;
      parts.rest_color = "bg_hover";
      // A switch page has a synchronisation that returns an empty step; what these tests observe
      // is whether it gets started.
      parts.sync = [] { return views::UiStep(); };
      parts.ensure_built = [this, id, rows, keys, view = views_[id]] {
        // Counts the builds, since a second one would add the same rows again.
        ++built_[id];
        auto* layout = new QVBoxLayout(view);
        for (const auto& key : keys) {
          rows->push_back(make_row(key));
          // This makes the view the owner of the row.
          layout->addWidget(rows->back());
        }
      };
    });
    rows_[id] = rows;
  }

  void set_caches(double quick_age, double full_age, double debloat_age) {
    // The quick values are the opposite of what the page shows without a cache: the record starts
    // with quick_power on, and the switch of quick_gamemode starts off.
    state_.cache_quick = SwitchStates{{"quick_power", false}, {"quick_gamemode", true}};
    state_.cache_full = SwitchStates{{"power_usb", false}};
    state_.cache_debloat = SwitchStates{{"disable_xbox", true}};
    state_.cache_time_quick = quick_age < 0 ? 0 : kNow - quick_age;
    state_.cache_time_full = full_age < 0 ? 0 : kNow - full_age;
    state_.cache_time_debloat = debloat_age < 0 ? 0 : kNow - debloat_age;
  }

  bool only_visible(const std::string& id) {
    for (const auto& [view_id, view] : views_) {
      // Each view is compared with what is expected, so this fails when the wanted view is hidden
      // as well as when a second one is visible.
      if (view->isVisible() != (view_id == id)) return false;
    }
    return true;
  }

  utils::AppState state_;
  QWidget page_;
  views::OptionRecord quick_ = views::make_quick_optimize_options(false);
  views::OptionRecord full_ = views::make_full_optimize_options();
  views::OptionRecord debloat_ = views::make_debloat_options();
  std::map<std::string, QWidget*> views_;
  std::map<std::string, std::shared_ptr<views::RowList>> rows_;
  std::map<std::string, int> built_;
  std::map<QWidget*, int> refreshes_;
  std::vector<std::string> synced_;
  std::function<views::UiStep()> maintenance_sync_;
  int scan_shown_ = 0;
  // Declared last, so it is destroyed before the state, the page and the records it works on.
  std::unique_ptr<views::ViewSwitcher> switcher_;
};

struct CacheCase {
  const char* name;
  double quick_age, full_age, debloat_age;  // seconds; negative for never loaded
  bool applied;
};

class CachedStatesTest : public ViewSwitchTest, public ::testing::WithParamInterface<CacheCase> {};

TEST_P(CachedStatesTest, AreUsedOnlyWhileAllThreeCachesAreFresh) {
  const CacheCase& c = GetParam();
  set_caches(c.quick_age, c.full_age, c.debloat_age);
  switcher_->show_view("quick_optimize");

  EXPECT_EQ(quick_["quick_power"], !c.applied) << "a cached false reaches the record";
  // Off in both outcomes: with the cache because of the cached false, without it because the new
  // check box has not been set yet.
  EXPECT_EQ(switch_of(rows_["quick_optimize"]->at(0)), false);
  EXPECT_EQ(switch_of(rows_["quick_optimize"]->at(1)), c.applied);
  // Applying the cache makes a synchronisation needless; in the other cases just this page is
  // synchronised.
  EXPECT_EQ(synced_,
            c.applied ? std::vector<std::string>{} : std::vector<std::string>{"quick_optimize"});
  EXPECT_TRUE(only_visible("quick_optimize"));
}

// The limits are tried from both sides: 299 seconds is fresh, 300 is not. A stale or missing
// debloat cache also blocks the quick page. The names become parts of the test names, which may
// hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(Caches, CachedStatesTest,
                         ::testing::Values(CacheCase{"AllFresh", 10, 10, 299, true},
                                           CacheCase{"DebloatStale", 10, 10, 301, false},
                                           CacheCase{"DebloatNeverLoaded", 10, 10, -1, false},
                                           CacheCase{"QuickStale", 300, 10, 10, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ViewSwitchTest, FreshButEmptyCacheAppliesNothingAndSynchronises) {
  set_caches(10, 10, 10);
  // The time stays fresh, so it is the empty map alone that keeps the cache from being used.
  state_.cache_debloat = SwitchStates{};
  switcher_->show_view("debloat");
  EXPECT_EQ(debloat_["disable_xbox"], false);
  EXPECT_FALSE(switch_of(rows_["debloat"]->at(0)));
  EXPECT_EQ(synced_, std::vector<std::string>{"debloat"});
}

TEST_F(ViewSwitchTest, SwitchRowsAreBuiltOnceBeforeTheFirstShow) {
  // The page is shown, left and shown again; the second show must find the rows already there.
  switcher_->show_view("full_optimize");
  switcher_->show_view("scan");
  switcher_->show_view("full_optimize");
  EXPECT_EQ(built_["full_optimize"], 1);
  EXPECT_EQ(rows_["full_optimize"]->size(), 1u);
}

TEST_F(ViewSwitchTest, AbsentViewOnlyMovesTheSelection) {
  switcher_->show_view("quick_optimize");
  // Forgets what the first switch did, so the empty checks below speak of the second one alone.
  refreshes_.clear();
  synced_.clear();
  // The id has a place in the menu but no view was registered under it, so the selection moves
  // while the page on screen stays.
  switcher_->show_view("timer_resolution");
  EXPECT_EQ(state_.current_menu, 4);
  EXPECT_EQ(state_.prev_menu, 4) << "the selection look moved";
  EXPECT_EQ(state_.current_view, "quick_optimize");
  EXPECT_TRUE(only_visible("quick_optimize"));
  EXPECT_TRUE(refreshes_.empty());
  EXPECT_TRUE(synced_.empty());
}

TEST_F(ViewSwitchTest, LeavingAViewResetsTheFocusAndRestsItsRows) {
  switcher_->show_view("quick_optimize");
  // The focus fields set here differ from their resting values, so the checks below prove a reset
  // and not an untouched default.
  state_.focus_area = "content";
  state_.content_focus_index = 1;
  state_.content_column = "right";
  state_.button_focus_index = 2;
  for (QWidget* row : *rows_["quick_optimize"]) {
    // Gives the rows the look of focus by hand; leaving the page has to take it off again.
    views::paint_focus_look(row, views::FocusLook::row, utils::COLORS);
  }

  switcher_->show_view("results");
  EXPECT_EQ(state_.current_menu, 1) << "results has no entry: the selection stays";
  EXPECT_EQ(state_.current_view, "results");
  EXPECT_EQ(state_.focus_area, "menu");
  EXPECT_EQ(state_.content_focus_index, 0);
  EXPECT_EQ(state_.content_column, "left");
  EXPECT_EQ(state_.prev_content_focus_index, -1);
  EXPECT_EQ(state_.button_focus_index, 0);
  EXPECT_EQ(state_.prev_button_focus_index, -1);
  for (QWidget* row : *rows_["quick_optimize"]) EXPECT_FALSE(views::has_focus_look(row));
  EXPECT_EQ(refreshes_[views_["results"]], 1);
  EXPECT_EQ(refreshes_[views_["quick_optimize"]], 2) << "shown once, then refreshed as left";
}

TEST_F(ViewSwitchTest, ShowingTheShownViewRunsTheWholeSwitchAgain) {
  switcher_->show_view("scan");
  // Showing the same view must not be cut short: the focus returns to the menu and on_show runs a
  // second time.
  state_.focus_area = "buttons";
  switcher_->show_view("scan");
  EXPECT_EQ(scan_shown_, 2);
  EXPECT_EQ(state_.focus_area, "menu");
  EXPECT_EQ(state_.current_menu, 0);
  EXPECT_TRUE(only_visible("scan"));
}

TEST_F(ViewSwitchTest, SwitchOvertakenBeforeItRanShowsNothing) {
  std::thread worker([this] { switcher_->show_view("maintenance"); });
  // The worker has ended, but its switch is only queued: no events have been processed yet. The
  // direct call below therefore runs first and makes the queued one outdated.
  worker.join();
  switcher_->show_view("debloat");
  QCoreApplication::processEvents();
  // A second pass delivers what the first one may have queued, so a late switch would still be
  // caught.
  QCoreApplication::processEvents();
  EXPECT_EQ(state_.current_view, "debloat");
  EXPECT_TRUE(only_visible("debloat"));
  EXPECT_EQ(refreshes_[views_["maintenance"]], 0);
  EXPECT_EQ(synced_, std::vector<std::string>{"debloat"});
}

TEST_F(ViewSwitchTest, SwitchFromAWorkerRunsOnTheUiThread) {
  std::thread worker([this] { switcher_->show_view("maintenance"); });
  worker.join();
  // The view can appear only once the UI thread processes the queued call, so the test keeps
  // processing events until then.
  EXPECT_TRUE(test_support::process_events_until([&] { return only_visible("maintenance"); }));
  EXPECT_EQ(synced_, std::vector<std::string>{"maintenance"});
}

// The real background synchronisation: its refresh only while the user is still on the view.
class BackgroundSyncTest : public ViewSwitchTest {
 protected:
  BackgroundSyncTest() {
    // Registers a second set of views and points views_ and rows_ at it, while the first set stays
    // hidden on the page. There is no start_sync hook, so the switcher runs its own background
    // synchronisation.
    switcher_ = make_switcher({.wall_seconds = [] { return kNow; },
                               .refresh = [this](QWidget* view) { ++refreshes_[view]; }});
    maintenance_sync_ = [this]() -> views::UiStep {
      // Holds the worker until the test lets it go. A promise gives out its future just once, so a
      // test may start this synchronisation only one time.
      release_.get_future().wait();
      return [this] { ++steps_; };
    };
  }

  std::promise<void> release_;
  std::atomic<int> steps_{0};
};

TEST_F(BackgroundSyncTest, SyncEndingAfterTheUserLeftDoesNotRefreshTheView) {
  switcher_->show_view("maintenance");
  switcher_->show_view("scan");
  // Read after leaving, because leaving refreshes the view too and must not be counted as the work
  // of the synchronisation.
  const int before = refreshes_[views_["maintenance"]];
  release_.set_value();
  // The step still runs although the user has left; only the refresh is held back.
  ASSERT_TRUE(test_support::process_events_until([&] { return steps_ == 1; }));
  // Gives a wrongly queued refresh the chance to arrive before the count is compared.
  QCoreApplication::processEvents();
  EXPECT_EQ(refreshes_[views_["maintenance"]], before);
  EXPECT_TRUE(only_visible("scan"));
}

TEST_F(BackgroundSyncTest, SyncEndingWhileTheViewIsShownRefreshesIt) {
  switcher_->show_view("maintenance");
  // The synchronisation cannot end before the release, so this count holds the refreshes of the
  // switch alone and the one added later comes from its end.
  const int before = refreshes_[views_["maintenance"]];
  release_.set_value();
  EXPECT_TRUE(test_support::process_events_until(
      [&] { return refreshes_[views_["maintenance"]] == before + 1; }));
}

}  // namespace
