#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

#include "switch_page_fixture.h"
#include "test_support/log_capture.h"
#include "views/maintenance_view.h"
#include "views/toggle_switch.h"

namespace {

using namespace std::chrono_literals;
using platform::Hive;
using platform::RegValue;
using views::css_color;

constexpr const char* kRun = R"(Software\Microsoft\Windows\CurrentVersion\Run)";
constexpr const char* kApproved =
    R"(Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run)";
constexpr const char* kLocal = R"(C:\Users\gamer\AppData\Local)";

// The Maintenance page on the switch pages' simulated PC, over the same page.
class MaintenancePageTest : public test_support::SwitchPageTest {
 protected:
  ~MaintenancePageTest() override {
    gate_.open();
    if (maintenance_) wait_idle();
  }

  views::MaintenancePage& build(std::function<void()> history = nullptr) {
    ctx().show_benchmark_history = std::move(history);
    maintenance_ = views::make_maintenance_page(ctx());
    parts_ = maintenance_->parts();
    maintenance_->view()->setParent(&page_);
    maintenance_->view()->resize(page_.size());
    maintenance_->view()->show();
    return *maintenance_;
  }

  template <class W = QWidget>
  W* find(const char* name) {
    return maintenance_->view()->findChild<W*>(QString::fromLatin1(name));
  }
  QString text_of(const char* name) { return find<QLabel>(name)->text(); }
  QString status() { return text_of("maintenance_status"); }
  QString result() { return text_of("maintenance_result"); }
  bool status_in(std::string_view color) {
    return find<QLabel>("maintenance_status")->styleSheet().contains(css_color(color));
  }
  // Until the page's workers have ended and their last screen updates are shown.
  void wait_idle() {
    ASSERT_TRUE(test_support::process_events_until(
        [this] { return maintenance_->working() == 0 && !state_.is_busy(); }, 60s));
    QCoreApplication::processEvents();
  }
  void load_startup_list() {
    views::UiStep show = parts_.sync();
    show();
  }

  std::vector<views::ToggleSwitch*> switches_named(const std::string& name) {
    std::vector<views::ToggleSwitch*> found;
    for (QWidget* row : maintenance_->startup().rows()) {
      if (row->findChild<QLabel*>("startup_name")->text().toStdString() == name) {
        found.push_back(row->findChild<views::ToggleSwitch*>("startup_switch"));
      }
    }
    return found;
  }
  std::optional<std::uint8_t> approval_state(Hive hive, const std::string& name) {
    const auto value = machine_->raw_registry().read(hive, kApproved, name);
    if (!value.ok()) return std::nullopt;
    const auto bytes = value.value.as<std::vector<std::uint8_t>>();
    if (!bytes || bytes->empty()) return std::nullopt;
    return bytes->front();
  }
  void run_value(Hive hive, const std::string& name, const std::string& command) {
    ASSERT_EQ(machine_->raw_registry().write(hive, kRun, name, RegValue::sz(command)),
              platform::RegStatus::ok);
  }
  bool ran(const std::vector<std::string>& command) {
    const auto history = machine_->command_history();
    return std::ranges::find(history, command) != history.end();
  }

  sim::VirtualClock& clock_ = machine_clock_;
  test_support::GateSleeper& gate_ = machine_sleeper_.gate;
  std::shared_ptr<views::MaintenancePage> maintenance_;
  views::ViewParts parts_;
  test_support::LogCapture log_{"test"};
};

TEST_F(MaintenancePageTest, ButtonsStandInTheirOrderForTheNavigation) {
  auto& page = build();
  std::vector<QString> names;
  for (QAbstractButton* button : *page.maintenance_buttons()) names.push_back(button->objectName());
  EXPECT_THAT(names,
              ::testing::ElementsAre("disable_recommended_button", "clean_temp", "clean_update",
                                     "clear_shader_cache", "clear_game_launchers", "sfc_scan",
                                     "dism_repair", "dism_cleanup", "reset_network"));
  EXPECT_EQ(parts_.buttons, page.maintenance_buttons());
  EXPECT_EQ(parts_.nav.buttons.at("maintenance_buttons"), page.maintenance_buttons());
  EXPECT_EQ(parts_.nav.buttons.at("maint_disable_recommended")->front(),
            find<QAbstractButton>("disable_recommended_button"));
  EXPECT_EQ(parts_.rest_color, "bg_card");
  EXPECT_EQ(text_of("maintenance_status"), "Ready");
  EXPECT_FALSE(find<QProgressBar>("maintenance_progress")->isVisible());
}

// Each operation from its button as administrator; the four repair tools ask first.
TEST_F(MaintenancePageTest, EachOperationRunsFromItsButton) {
  struct Case {
    const char* button;
    const char* confirmation;  // null: runs at once
    std::vector<std::string> command;
    const char* result;
  };
  const std::vector<Case> cases = {
      {"clean_temp", nullptr, {}, "Temporary files cleaned successfully"},
      {"clean_update",
       nullptr,
       {"sc", "stop", "wuauserv"},
       "Windows Update cache cleaned successfully"},
      {"clear_shader_cache", nullptr, {}, "Shader cache cleared"},
      {"clear_game_launchers", nullptr, {}, "Game launchers cache cleared"},
      {"sfc_scan",
       "Run System File Checker? This operation can take several minutes.",
       {"cmd.exe", "/c", "sfc", "/scannow"},
       "SFC scan completed. No integrity violations found."},
      {"dism_repair",
       "Run DISM Repair? This operation requires internet and can take several minutes.",
       {"cmd.exe", "/c", "DISM", "/Online", "/Cleanup-Image", "/RestoreHealth"},
       "Windows image health restored successfully."},
      {"dism_cleanup",
       "Run DISM Component Cleanup? This removes old Windows update files.",
       {"cmd.exe", "/c", "DISM", "/Online", "/Cleanup-Image", "/StartComponentCleanup"},
       "Obsolete components removed successfully."},
      {"reset_network",
       "Reset network settings? This will disconnect all connections and may require a "
       "restart.",
       {"netsh", "int", "ip", "reset"},
       "Network reset completed. Restart recommended."},
  };
  machine_->set_admin(true);
  build();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    click(find(c.button));
    if (c.confirmation) {
      EXPECT_FALSE(state_.is_busy()) << "nothing runs before the answer";
      ASSERT_NE(host_->top_dialog(), nullptr);
      EXPECT_EQ(host_->top_dialog()->findChild<QLabel*>("dialog_content")->text(), c.confirmation);
      click(dialog_button("confirm_proceed"));
    }
    wait_idle();
    EXPECT_EQ(status(), "✓ Completed successfully!");
    EXPECT_TRUE(status_in(utils::COLORS.success));
    EXPECT_EQ(result(), c.result);
    EXPECT_FALSE(find<QProgressBar>("maintenance_progress")->isVisible());
    if (!c.command.empty()) {
      EXPECT_TRUE(ran(c.command));
    }
  }
  EXPECT_TRUE(log_.has("Maintenance action triggered: reset_network"));
}

TEST_F(MaintenancePageTest, CancelledConfirmationRunsNothing) {
  machine_->set_admin(true);
  build();
  for (const char* button : {"sfc_scan", "dism_repair", "dism_cleanup", "reset_network"}) {
    SCOPED_TRACE(button);
    click(find(button));
    click(dialog_button("confirm_cancel"));
    QCoreApplication::processEvents();
    EXPECT_EQ(host_->top_dialog(), nullptr);
    EXPECT_EQ(maintenance_->working(), 0);
    EXPECT_EQ(status(), "Ready");
  }
  EXPECT_TRUE(machine_->command_history().empty());
}

// The repair tools' estimate as the engine's polls come, in the machine's time: one point per
// poll, every 2 s for sfc and every 3 s for the DISM repair. While one runs, nothing else
// starts.
TEST_F(MaintenancePageTest, RepairProgressFollowsTheToolsPolls) {
  struct Case {
    const char* button;
    const char* key;
    std::chrono::seconds interval;
    const char* result;
  };
  const std::vector<Case> cases = {
      {"sfc_scan", "sfc", 2s, "SFC scan completed. No integrity violations found."},
      {"dism_repair", "dism restorehealth", 3s, "Windows image health restored successfully."},
  };
  machine_->set_admin(true);
  build();
  auto* bar = find<QProgressBar>("maintenance_progress");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    machine_->script_run(c.key, {c.interval * 10, 0});
    const auto start = clock_.now();
    const int sleeps = gate_.sleeps();
    gate_.close();
    gate_.let_through(sleeps);
    click(find(c.button));
    click(dialog_button("confirm_proceed"));
    EXPECT_EQ(status(), "Running system scan...");
    EXPECT_EQ(result(), "This may take several minutes");
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->value(), 0);

    for (const int percent : {1, 3}) {
      gate_.let_through(sleeps + percent);
      const QString expected = QStringLiteral("Running... (estimated %1%)").arg(percent);
      ASSERT_TRUE(test_support::process_events_until([&] { return status() == expected; }));
      EXPECT_EQ(bar->value(), percent);
      EXPECT_EQ(result(), "Please wait, operation in progress");
      EXPECT_TRUE(status_in(utils::COLORS.accent));
    }
    // Three polls in, the tool has run three of its intervals.
    ASSERT_TRUE(test_support::process_events_until([&] { return gate_.sleeps() == sleeps + 4; }));
    EXPECT_EQ(clock_.now() - start, c.interval * 3);

    click(find("clean_temp"));
    click(find("disable_recommended_button"));
    QCoreApplication::processEvents();
    EXPECT_EQ(status(), "Running... (estimated 3%)");
    EXPECT_TRUE(log_.has("Skipped - system is busy"));

    gate_.open();
    wait_idle();
    EXPECT_EQ(status(), "✓ Completed successfully!");
    EXPECT_EQ(result(), c.result);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(clock_.now() - start, c.interval * 10);
  }
}

// What went wrong stays on the status line, in the warning colour, and the busy flag is
// given back.
TEST_F(MaintenancePageTest, FailedOperationShowsWhy) {
  struct Case {
    const char* name;
    bool admin;
    std::function<void()> arrange;
    const char* button;
    const char* status;
    std::string_view color;
    const char* result;
  };
  const auto warning = utils::COLORS.warning;
  const std::vector<Case> cases = {
      {"network reset of a standard user", false, nullptr, "reset_network",
       "⚠ Completed with issues", warning, "Failed to reset network"},
      {"sfc of a standard user", false, nullptr, "sfc_scan", "⚠ Completed with issues", warning,
       "You must be an administrator running a console session in order to use the sfc "
       "utility."},
      {"hung DISM repair", true,
       [this] {
         machine_->script_run("dism restorehealth", {5h, 0});
       },
       "dism_repair", "⚠ Completed with issues", warning,
       "DISM RestoreHealth did not finish within 3 hours and was stopped"},
      {"shader cache a game holds", false,
       [this] {
         machine_->sandbox().rules().add(
             {std::string(kLocal) + R"(\D3DSCache)", true, false, true});
       },
       "clear_shader_cache", "✓ Completed successfully!", utils::COLORS.success,
       R"(Shader cache cleared; 1 entry in use stayed: D3DSCache\6f2b1a9c4d3e5f70)"},
      {"shader cache with only held entries left", false, nullptr, "clear_shader_cache",
       "⚠ Completed with issues", warning,
       R"(Failed to clear shader cache: 1 entry in use stayed: D3DSCache\6f2b1a9c4d3e5f70)"},
  };
  build();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    machine_->set_admin(c.admin);
    if (c.arrange) c.arrange();
    click(find(c.button));
    if (auto* proceed = dialog_button("confirm_proceed")) click(proceed);
    wait_idle();
    EXPECT_EQ(status(), c.status);
    EXPECT_TRUE(status_in(c.color));
    EXPECT_EQ(result(), c.result);
    EXPECT_FALSE(state_.is_busy());
  }
}

TEST_F(MaintenancePageTest, StartupListShowsEachEntryWithItsRecommendation) {
  const std::string long_path(51, 'x');
  run_value(Hive::current_user, "Fifty", std::string(50, 'y'));
  run_value(Hive::current_user, "FiftyOne", long_path);
  build();
  load_startup_list();
  EXPECT_EQ(text_of("startup_apps_status"), "11 enabled / 13 total");
  const auto rows = maintenance_->startup().rows();
  ASSERT_EQ(rows.size(), 13u);
  EXPECT_EQ(
      std::any_cast<std::function<views::RowList()>>(parts_.nav.widgets.at("startup_apps_state"))(),
      rows);
  const auto row_of = [&](const std::string& name) -> QWidget* {
    for (QWidget* row : rows) {
      if (row->findChild<QLabel*>("startup_name")->text().toStdString() == name) return row;
    }
    return nullptr;
  };
  const auto badge = [&](const std::string& name) {
    auto* label = row_of(name)->findChild<QLabel*>("startup_badge");
    return label ? label->text() : QString();
  };
  EXPECT_EQ(rows.front()->findChild<QLabel*>("startup_name")->text(), "Discord");
  EXPECT_EQ(badge("Discord"), "Can disable");
  EXPECT_EQ(badge("SecurityHealth"), "Keep");
  EXPECT_EQ(badge("Rainmeter"), "");
  EXPECT_FALSE(switches_named("Spotify").front()->isChecked());
  EXPECT_EQ(row_of("Fifty")->findChild<QLabel*>("startup_path")->text().size(), 50);
  EXPECT_EQ(row_of("FiftyOne")->findChild<QLabel*>("startup_path")->text(),
            QString::fromStdString(std::string(50, 'x') + "..."));

  // Refresh reads the machine again.
  for (const Hive hive : {Hive::current_user, Hive::local_machine}) {
    (void)machine_->raw_registry().delete_tree(hive, kRun);
  }
  auto entries = machine_->files().list_directory(
      R"(C:\Users\gamer\AppData\Roaming\Microsoft\Windows\Start Menu\Programs\Startup)");
  for (const auto& entry : entries.value()) {
    (void)machine_->files().remove_file(
        R"(C:\Users\gamer\AppData\Roaming\Microsoft\Windows\Start Menu\Programs\Startup\)" +
        entry.name);
  }
  click(find("refresh_button"));
  EXPECT_EQ(status(), "Loading startup apps...");
  wait_idle();
  EXPECT_EQ(status(), "Ready");
  EXPECT_TRUE(status_in(utils::COLORS.text_muted));
  EXPECT_TRUE(maintenance_->startup().rows().empty());
  EXPECT_EQ(text_of("startup_empty"), "No startup apps found");
  EXPECT_EQ(text_of("startup_apps_status"), "0 apps");
}

// The same value name in the user's and the machine's Run key: two rows, each switching only
// its own entry and counted on its own, and a refused switch puts back its own row.
TEST_F(MaintenancePageTest, SameNameInBothHivesSwitchesOnlyItsOwnEntry) {
  run_value(Hive::local_machine, "Discord", R"(C:\Program Files\Discord\Discord.exe)");
  machine_->set_admin(true);
  build();
  load_startup_list();
  EXPECT_EQ(text_of("startup_apps_status"), "10 enabled / 12 total");
  const auto discord = switches_named("Discord");
  ASSERT_EQ(discord.size(), 2u);
  views::ToggleSwitch* user = discord[0];
  views::ToggleSwitch* machine = discord[1];

  click(machine);
  EXPECT_FALSE(machine->isChecked());
  EXPECT_TRUE(user->isChecked());
  EXPECT_EQ(approval_state(Hive::local_machine, "Discord"), 3);
  EXPECT_EQ(approval_state(Hive::current_user, "Discord"), 2);
  EXPECT_EQ(status(), "✓ Disabled Discord");
  EXPECT_EQ(text_of("startup_apps_status"), "9 enabled / 12 total");

  // Refused: the user's approval key is locked, and a standard user may not switch a
  // machine-wide entry.
  machine_->set_admin(false);
  machine_->deny_user_writes(kApproved);
  click(user);
  EXPECT_TRUE(user->isChecked());
  EXPECT_FALSE(machine->isChecked());
  EXPECT_EQ(status(), "✗ Permission denied - run as administrator");
  click(machine);
  EXPECT_FALSE(machine->isChecked());
  EXPECT_TRUE(user->isChecked());
  EXPECT_TRUE(status_in(utils::COLORS.error));
  EXPECT_EQ(text_of("startup_apps_status"), "9 enabled / 12 total");
  EXPECT_EQ(approval_state(Hive::local_machine, "Discord"), 3);
  EXPECT_EQ(approval_state(Hive::current_user, "Discord"), 2);
}

TEST_F(MaintenancePageTest, DisableRecommendedNamesTheEntriesItCouldNotSwitch) {
  run_value(Hive::local_machine, "Dropbox", R"("C:\Program Files\Dropbox\Dropbox.exe")");
  build();
  load_startup_list();
  click(find("disable_recommended_button"));
  EXPECT_EQ(status(), "Disabling recommended apps...");
  wait_idle();
  EXPECT_EQ(status(), "⚠ Disabled 5 apps, 1 failed");
  EXPECT_TRUE(status_in(utils::COLORS.warning));
  EXPECT_EQ(result(), "Not disabled: Dropbox (machine): Permission denied - run as administrator");
  EXPECT_TRUE(switches_named("Dropbox").front()->isChecked());
  EXPECT_FALSE(switches_named("Steam").front()->isChecked());
  EXPECT_EQ(text_of("startup_apps_status"), "5 enabled / 12 total");

  machine_->set_admin(true);
  click(find("disable_recommended_button"));
  wait_idle();
  EXPECT_EQ(status(), "✓ Disabled 1 apps");
  EXPECT_EQ(result(), "");
  click(find("disable_recommended_button"));
  wait_idle();
  EXPECT_EQ(status(), "No apps to disable");
  EXPECT_TRUE(status_in(utils::COLORS.text_muted));
}

TEST_F(MaintenancePageTest, LanguageChangeRetextsAllButTheDisableTooltip) {
  auto& page = build();
  set_lang("de");
  page.rebuild("de");
  const auto german = [](const char* key) {
    return views::to_qstring(translations::get_text(key, "de"));
  };
  EXPECT_EQ(text_of("maintenance_title"), german("maintenance"));
  EXPECT_EQ(find<QPushButton>("sfc_scan")->text(), german("sfc_scan"));
  EXPECT_EQ(find<QPushButton>("disable_recommended_button")->text(), german("disable_recommended"));
  EXPECT_EQ(find<QToolButton>("info_sfc")->toolTip(), german("tooltip_sfc"));
  EXPECT_EQ(find<QToolButton>("refresh_button")->toolTip(), german("refresh_list"));
  EXPECT_EQ(find("disable_recommended_button")->toolTip(),
            "Disable all apps marked as 'Can disable'");
  EXPECT_EQ(status(), "Ready");

  click(find("info_sfc"));
  ASSERT_NE(host_->top_dialog(), nullptr);
  EXPECT_EQ(host_->top_dialog()->findChild<QLabel*>("dialog_title")->text(),
            german("maint_sfc_info_title"));
  EXPECT_TRUE(log_.has("Maintenance view texts updated for language: de"));
}

TEST_F(MaintenancePageTest, BenchmarkHistoryPanelOnlyWithTheHistory) {
  build();
  EXPECT_EQ(find("view_history_button"), nullptr);
  EXPECT_EQ(find("benchmark_panel"), nullptr);

  int opened = 0;
  maintenance_.reset();
  build([&opened] { ++opened; });
  EXPECT_EQ(find<QPushButton>("view_history_button")->text(), "View History");
  click(find("view_history_button"));
  EXPECT_EQ(opened, 1);
}

}  // namespace
