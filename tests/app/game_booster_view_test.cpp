// The Game Booster screen on a simulated PC: the manual booster, the auto booster panel with
// its start-with-Windows box, and the whitelist manager.
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "app/page_builder.h"
#include "platform/sim/machine.h"
#include "qt_test_app.h"
#include "test_support/refusing_tasks.h"
#include "test_support/sandbox.h"
#include "test_support/windows_overlay.h"
#include "translations/translations.h"
#include "utils/booster/auto_game_booster.h"
#include "utils/booster/service_control.h"
#include "views/game_booster_view.h"
#include "views/overlay_host.h"
#include "views/toggle_switch.h"

#ifdef _WIN32
#include "platform/win32/process_locks.h"
using FileLocks = win32::ProcessLocks;
#else
#include "platform/host/process_locks.h"
using FileLocks = host::ProcessLocks;
#endif

namespace {

using test_support::process_events_until;

constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr const char* kGame = R"(C:\Games\Arena\arena.exe)";

class NoTree final : public platform::OwnProcessTree {
 public:
  bool terminate_own_process_tree() override { return true; }
};

class GameBoosterViewTest : public test_support::QtTest {
 protected:
  void SetUp() override {
    machine_->sandbox().make_directories(R"(C:\Games\Arena)");
    ASSERT_TRUE(machine_->files().write_file(kGame, "MZ"));
  }

  void start() {
    std::ofstream(sandbox_.path() / "app_settings.json")
        << R"({"language": "en", "disclaimer_accepted": true})";
    builder_ = std::make_unique<app::PageBuilder>(
        app::AppEnvironment{.windows = overlay_,
                            .process_tree = tree_,
                            .data_dir = sandbox_.path(),
                            .assets_dir = sandbox_.path(),
                            .builders = {{"game_booster", views::build_game_booster_view}},
                            .locks = &locks_});
    builder_->main();
    builder_->switcher().show_view("game_booster");
    ASSERT_TRUE(process_events_until([this] { return text("booster_ram_text") != "0 MB"; }));
  }

  template <class T = QLabel>
  T* widget(const char* name) {
    return builder_->page().findChild<T*>(QString::fromLatin1(name));
  }
  std::string text(const char* name) { return widget(name)->text().toStdString(); }
  std::size_t running(std::string_view image) {
    return machine_->process_table().named(image).size();
  }

  void click(const char* button) {
    widget<QPushButton>(button)->click();
    ASSERT_TRUE(process_events_until([this] { return !builder_->state().is_busy(); },
                                     std::chrono::seconds(20)));
    QCoreApplication::processEvents();
  }

  std::uint32_t start_game() {
    const std::uint32_t pid = machine_->new_pid();
    machine_->process_table().add(
        {pid, sim::kExplorerPid, "arena.exe", kGame, {kGame}, 900 * kMiB});
    return pid;
  }

  utils::AutoGameBooster& auto_booster() { return *builder_->auto_booster(); }

  test_support::Sandbox sandbox_;
  std::unique_ptr<sim::Machine> machine_ = sim::Machine::fresh({.sandbox = sandbox_.path() / "pc"});
  test_support::WindowsOverlay overlay_{*machine_};
  FileLocks locks_;
  NoTree tree_;
  std::unique_ptr<app::PageBuilder> builder_;
};

TEST_F(GameBoosterViewTest, TheManualBoosterShowsTheSavingClosesAndStartsAgain) {
  start();
  // Browsers, music, cloud sync and the launchers are ticked at start.
  EXPECT_EQ(text("booster_processes_text"), "7 processes running");
  ASSERT_EQ(running("chrome.exe"), 3u);

  click("booster_activate_btn");
  EXPECT_TRUE(builder_->game_booster_state().active);
  EXPECT_EQ(text("booster_ram_text").front(), '+');
  EXPECT_TRUE(widget<QPushButton>("booster_deactivate_btn")->isVisibleTo(&builder_->page()));
  EXPECT_FALSE(widget<QCheckBox>("booster_category_check_music")->isEnabled());
  EXPECT_EQ(running("chrome.exe"), 0u);
  EXPECT_EQ(running("Spotify.exe"), 0u);

  click("booster_deactivate_btn");
  EXPECT_FALSE(builder_->game_booster_state().active);
  EXPECT_TRUE(widget<QPushButton>("booster_activate_btn")->isVisibleTo(&builder_->page()));
  EXPECT_EQ(running("Spotify.exe"), 1u);
  ASSERT_TRUE(process_events_until([this] { return text("booster_processes_text") != ""; }));
}

TEST_F(GameBoosterViewTest, UntickingACategoryChangesTheFiguresAndTheAutoBoostersChoice) {
  start();
  const std::string before = text("booster_ram_text");
  widget<QCheckBox>("booster_category_check_browsers")->click();
  ASSERT_TRUE(process_events_until([&] { return text("booster_ram_text") != before; }));
  EXPECT_EQ(text("booster_processes_text"), "3 processes running");

  // The auto booster closes the screen's categories: no browser, still music.
  machine_->set_process_events(false);
  auto_booster().start();
  auto_booster()._on_process_created("arena.exe", start_game(), kGame);
  EXPECT_EQ(running("chrome.exe"), 3u);
  EXPECT_EQ(running("Spotify.exe"), 0u);
  auto_booster().stop();
}

TEST_F(GameBoosterViewTest, TheSwitchedOnAutoBoosterBoostsAGameAndRestoresAfterIt) {
  start();
  auto* toggle = widget<views::ToggleSwitch>("auto_booster_toggle_switch");
  toggle->click();
  ASSERT_TRUE(process_events_until([&] { return auto_booster().is_enabled(); }));
  ASSERT_TRUE(process_events_until([&] {
    return text("auto_booster_status") == translations::get_text("booster_active_monitoring", "en");
  }));
  EXPECT_TRUE(widget<QWidget>("auto_booster_expanded_content")->isVisibleTo(&builder_->page()));

  const std::uint32_t game = start_game();
  ASSERT_TRUE(process_events_until([&] { return auto_booster().boost_active(); }));
  ASSERT_TRUE(process_events_until(
      [&] { return text("auto_booster_game_text").find("arena.exe") != std::string::npos; }));
  EXPECT_EQ(running("Spotify.exe"), 0u);
  ASSERT_TRUE(machine_->processes().terminate(game, 0));
  ASSERT_TRUE(process_events_until([&] { return !auto_booster().boost_active(); }));
  ASSERT_TRUE(process_events_until(
      [&] { return text("auto_booster_stats_text").starts_with("📊 1 boosts | "); }));
  EXPECT_EQ(running("Spotify.exe"), 1u);

  toggle->click();
  ASSERT_TRUE(
      process_events_until([&] { return !auto_booster().is_enabled() && toggle->isEnabled(); }));
  EXPECT_FALSE(widget<QWidget>("auto_booster_expanded_content")->isVisibleTo(&builder_->page()));
}

TEST_F(GameBoosterViewTest, StartWithWindowsRegistersOrStaysClearAndSaysWhy) {
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "refused" : "accepted");
    test_support::RefusingTasks refusing;
    if (refused) overlay_.use_tasks(refusing);
    start();
    widget<views::ToggleSwitch>("auto_booster_toggle_switch")->click();  // opens the panel
    auto* box = widget<QCheckBox>("booster_start_with_windows");
    ASSERT_TRUE(process_events_until([&] { return box->isVisibleTo(&builder_->page()); }));
    box->click();
    ASSERT_TRUE(process_events_until([&] { return box->isEnabled(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(box->isChecked(), !refused);
    EXPECT_EQ(booster::is_startup_registered(overlay_), !refused);
    EXPECT_EQ(widget("booster_start_with_windows_note")->isVisibleTo(&builder_->page()), refused);
    if (refused) {
      EXPECT_EQ(text("booster_start_with_windows_note"), "⚠ ERROR: Access is denied.");
    }
    builder_.reset();
  }
}

TEST_F(GameBoosterViewTest, TheWhitelistManagerAddsAndRemovesWhatTheNextBoostSpares) {
  start();
  const auto open = [this] {
    widget<QToolButton>("booster_manage_whitelist_btn")->click();
    EXPECT_TRUE(
        process_events_until([this] { return widget<QWidget>("whitelist_manager_dialog"); }));
  };
  open();
  auto* tick = widget<QCheckBox>("whitelist_tick_Spotify.exe");
  ASSERT_NE(tick, nullptr);
  tick->click();
  widget<QPushButton>("whitelist_save")->click();
  EXPECT_EQ(auto_booster().get_settings()["whitelist"], nlohmann::ordered_json({"Spotify.exe"}));
  EXPECT_EQ(text("whitelist_count_text"), "1 app");

  machine_->set_process_events(false);
  auto_booster().start();
  auto_booster()._on_process_created("arena.exe", start_game(), kGame);
  EXPECT_EQ(running("Spotify.exe"), 1u);
  auto_booster().stop();

  // Unticked on the Whitelist tab, it leaves the list; Cancel keeps what a later tick does.
  ASSERT_TRUE(
      process_events_until([this] { return !widget<QWidget>("whitelist_manager_dialog"); }));
  open();
  widget<QPushButton>("whitelist_tab_2")->click();
  auto* item = widget<QCheckBox>("whitelist_item_Spotify.exe");
  ASSERT_NE(item, nullptr);
  item->click();
  widget<QPushButton>("whitelist_save")->click();
  EXPECT_EQ(auto_booster().get_settings()["whitelist"], nlohmann::ordered_json::array());
  EXPECT_EQ(text("whitelist_count_text"), "0 apps");
}

}  // namespace

TEST_F(GameBoosterViewTest, TheWhitelistManagerWorksFromTheKeyboard) {
  start();
  auto& overlays = builder_->page().overlays();
  const auto open = [&] {
    widget<QToolButton>("booster_manage_whitelist_btn")->click();
    ASSERT_TRUE(process_events_until([&] { return overlays.dialog_count() == 1; }));
  };
  open();
  const auto press = [](Qt::Key key) {
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    // As from a keyboard: the release reaches whatever holds the focus after the press.
    QTest::keyPress(target, key);
    if (QWidget* now = QApplication::focusWidget()) QTest::keyRelease(now, key);
  };
  // Every Tab stop is a control that Enter works: no stop of its own on the list area.
  const auto tab_to = [&](const QString& name) {
    for (int i = 0; i < 20; ++i) {
      press(Qt::Key_Tab);
      QWidget* focused = QApplication::focusWidget();
      EXPECT_NE(qobject_cast<QAbstractButton*>(focused), nullptr)
          << focused->metaObject()->className();
      if (focused->objectName() == name) return true;
    }
    return false;
  };
  ASSERT_TRUE(tab_to(QStringLiteral("whitelist_tick_Spotify.exe")));
  press(Qt::Key_Return);
  EXPECT_TRUE(widget<QCheckBox>("whitelist_tick_Spotify.exe")->isChecked());
  ASSERT_TRUE(tab_to(QStringLiteral("whitelist_save")));
  press(Qt::Key_Return);
  EXPECT_EQ(auto_booster().get_settings()["whitelist"], nlohmann::ordered_json({"Spotify.exe"}));

  // Escape closes without saving.
  ASSERT_EQ(overlays.dialog_count(), 0);
  open();
  ASSERT_TRUE(tab_to(QStringLiteral("whitelist_tick_Spotify.exe")));
  press(Qt::Key_Return);
  press(Qt::Key_Escape);
  EXPECT_EQ(overlays.dialog_count(), 0);
  EXPECT_EQ(auto_booster().get_settings()["whitelist"], nlohmann::ordered_json({"Spotify.exe"}));
}
