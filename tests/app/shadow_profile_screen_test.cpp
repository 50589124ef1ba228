// The gaming-account screen in the whole page, on the simulated PC, and the first-login set-up.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "app/page_builder.h"
#include "optimizers/optimizer.h"
#include "platform/sim/machine.h"
#include "platform/sim/state/scheduled_tasks.h"
#include "qt_test_app.h"
#include "test_support/sandbox.h"
#include "test_support/windows_overlay.h"
#include "translations/translations.h"
#include "utils/logging.h"
#include "utils/shadow_profile.h"
#include "utils/windows_version.h"
#include "views/overlay_host.h"
#include "views/shadow_profile_setup.h"
#include "views/shadow_profile_view.h"

namespace {

using platform::AccountResult;

constexpr const char* kPassword = "Gam3r-Pass";
constexpr const char* kSentinel = "S3ntinel-Pa55!";

class NoProcessTree final : public platform::OwnProcessTree {
 public:
  bool terminate_own_process_tree() override { return true; }
};

// The whole page with the gaming-account screen on a fresh simulated PC (administrator unless a
// test says otherwise), the disclaimer accepted long ago.
class ShadowScreenTest : public test_support::QtTest {
 protected:
  ShadowScreenTest()
      : machine_(sim::Machine::fresh({.sandbox = sandbox_.path() / "pc", .admin = true})),
        overlay_(*machine_) {
    std::ofstream(sandbox_.path() / "app_settings.json")
        << R"({"language": "en", "disclaimer_accepted": true})";
  }
  ~ShadowScreenTest() override {
    builder_.reset();
    test_support::process_events_until([] { return false; }, std::chrono::milliseconds(1));
  }

  app::PageBuilder& start() {
    builder_ = std::make_unique<app::PageBuilder>(
        app::AppEnvironment{.windows = overlay_,
                            .process_tree = tree_,
                            .data_dir = sandbox_.path(),
                            .assets_dir = sandbox_.path(),
                            .builders = {{"Shadow Profile", views::build_shadow_profile_view}}});
    builder_->main();
    show_screen();
    return *builder_;
  }

  void show_screen() {
    builder_->switcher().show_view("shadow_profile");
    settle();
  }

  // Lets the background work of the screen end and its steps run.
  void settle() {
    test_support::process_events_until([this] { return !working(); });
    QTest::qWait(50);
  }

  template <class T>
  T* find(const char* name) {
    T* found = builder_->page().findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  bool shown(const char* name) { return find<QWidget>(name)->isVisibleTo(&builder_->page()); }
  // The screen's synchronisation runs in the background: what it shows comes a little later.
  bool shows(const char* name) {
    return test_support::process_events_until([&] { return shown(name); }, std::chrono::seconds(3));
  }
  // An operation runs while its progress bar shows.
  bool working() {
    if (!builder_) return false;
    const auto bars = builder_->page().findChildren<QProgressBar*>("shadow_progress");
    return std::any_of(bars.begin(), bars.end(),
                       [this](QProgressBar* bar) { return bar->isVisibleTo(&builder_->page()); });
  }
  QString status() {
    const auto lines = builder_->page().findChildren<QLabel*>("shadow_status_text");
    EXPECT_EQ(lines.size(), 2);
    EXPECT_EQ(lines.front()->text(), lines.back()->text()) << "one line at two places";
    return lines.front()->text();
  }

  void type(const QString& password, const QString& confirm) {
    find<QLineEdit>("shadow_password_field")->setText(password);
    find<QLineEdit>("shadow_confirm_field")->setText(confirm);
  }
  void click(const char* button) {
    QTest::mouseClick(find<QPushButton>(button), Qt::LeftButton);
    settle();
  }

  int add_user_calls() const { return add_user_calls_; }
  void count_account_calls() {
    overlay_.on_account_call([this](std::string_view function) -> std::optional<AccountResult> {
      if (function == "NetUserAdd") ++add_user_calls_;
      return std::nullopt;
    });
  }

  test_support::Sandbox sandbox_;
  std::unique_ptr<sim::Machine> machine_;
  test_support::WindowsOverlay overlay_;
  NoProcessTree tree_;
  std::unique_ptr<app::PageBuilder> builder_;
  std::atomic<int> add_user_calls_{0};
};

TEST_F(ShadowScreenTest, FieldChecksStopBeforeWindowsIsAsked) {
  count_account_calls();
  start();
  const struct {
    QString password;
    QString confirm;
    const char* status;
  } cases[] = {
      {"", "", "Password cannot be empty"},
      {"abcd1", "", "Passwords do not match"},
      {"abcd1", "abcd2", "Passwords do not match"},
      {" abcd", " abcd", "Password cannot begin or end with a space"},
      {"abcd", "abcd ", "Password cannot begin or end with a space"},
      {"abc", "abc", "Password must be at least 4 characters"},
      {QString(128, 'x'), QString(128, 'x'), "Password must be at most 127 characters"},
  };
  for (const auto& c : cases) {
    type(c.password, c.confirm);
    click("shadow_create_btn");
    EXPECT_EQ(status(), QString::fromLatin1(c.status)) << c.status;
    EXPECT_EQ(find<QLineEdit>("shadow_password_field")->text(), c.password) << "kept";
  }
  EXPECT_EQ(add_user_calls(), 0);
  EXPECT_TRUE(shows("shadow_create_content"));
}

TEST_F(ShadowScreenTest, AcceptedPasswordsReachTheAccountUnchanged) {
  start();
  for (const QString& password :
       {QString::fromUtf8("Pässwörd-Ωμέγα-密码"), QString(127, 'p'), QStringLiteral("abcd")}) {
    type(password, password);
    click("shadow_create_btn");
    EXPECT_EQ(status(), "Shadow Profile created successfully");
    EXPECT_TRUE(shows("shadow_exists_content"));
    EXPECT_TRUE(find<QLineEdit>("shadow_password_field")->text().isEmpty());
    EXPECT_TRUE(find<QLineEdit>("shadow_confirm_field")->text().isEmpty());
    EXPECT_TRUE(machine_->sign_in("Torvane", password.toStdString()));
    ASSERT_TRUE(machine_->sign_in("gamer", ""));
    machine_->sign_out("Torvane");
    ASSERT_TRUE(machine_->accounts().delete_user("Torvane").ok());
    show_screen();
  }
}

TEST_F(ShadowScreenTest, CreateRunsOnAWorkerWhileTheWindowGoesOn) {
  std::atomic<bool> release{false};
  overlay_.on_account_call([&](std::string_view function) -> std::optional<AccountResult> {
    while (function == "NetUserAdd" && !release)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return std::nullopt;
  });
  start();
  type(kPassword, kPassword);
  QTest::mouseClick(find<QPushButton>("shadow_create_btn"), Qt::LeftButton);
  QTest::qWait(100);  // the event loop runs meanwhile
  EXPECT_EQ(status(), "Creating Shadow Profile...");
  EXPECT_TRUE(working());
  EXPECT_FALSE(find<QPushButton>("shadow_create_btn")->isEnabled());
  EXPECT_FALSE(find<QLineEdit>("shadow_password_field")->isEnabled());
  release = true;
  settle();
  EXPECT_EQ(status(), "Shadow Profile created successfully");
  EXPECT_TRUE(find<QPushButton>("shadow_switch_btn")->isEnabled());
}

TEST_F(ShadowScreenTest, WithoutAdministratorRightsTheCreatePanelSaysSoAndCreateIsRefused) {
  machine_->set_admin(false);
  start();
  const auto notices = builder_->page().findChildren<QLabel*>();
  EXPECT_TRUE(std::any_of(notices.begin(), notices.end(), [this](QLabel* label) {
    return label->text() == "Administrator permissions required" &&
           label->isVisibleTo(&builder_->page());
  }));
  type(kPassword, kPassword);
  click("shadow_create_btn");
  EXPECT_EQ(status(), "Administrator permissions required");
  EXPECT_EQ(find<QLineEdit>("shadow_password_field")->text(), kPassword);
}

TEST_F(ShadowScreenTest, PanelFollowsTheAccountAndShowingAgainEmptiesTheStatus) {
  start();
  EXPECT_TRUE(shows("shadow_create_content"));
  EXPECT_FALSE(shown("shadow_exists_content"));
  EXPECT_FALSE(shown("shadow_active_content"));

  ASSERT_TRUE(machine_->accounts().add_user("Torvane", platform::SecretText(kPassword), "").ok());
  show_screen();
  ASSERT_TRUE(shows("shadow_exists_content"));
  click("shadow_switch_btn");
  EXPECT_TRUE(status().startsWith("Lock screen opened. Select 'Torvane' to switch."));
  EXPECT_EQ(machine_->account_table().locks(), 1);
  show_screen();
  EXPECT_TRUE(test_support::process_events_until([&] { return status().isEmpty(); }));
}

TEST_F(ShadowScreenTest, InsideTheAccountOnlyTheActivePanelShows) {
  ASSERT_TRUE(machine_->accounts().add_user("Torvane", platform::SecretText(kPassword), "").ok());
  ASSERT_TRUE(machine_->sign_in("Torvane", kPassword));
  machine_->set_admin(false);
  start();
  EXPECT_TRUE(builder_->page().shadow_badge()->isVisibleTo(&builder_->page()));
  EXPECT_TRUE(shows("shadow_active_content"));
  EXPECT_FALSE(shown("shadow_create_content"));
  EXPECT_FALSE(shown("shadow_exists_content"));
  for (const char* button : {"shadow_create_btn", "shadow_switch_btn", "shadow_delete_btn"}) {
    EXPECT_FALSE(shown(button)) << button;
  }
}

TEST_F(ShadowScreenTest, DeleteAsksFirstAndNamesTheProfileFolder) {
  ASSERT_TRUE(machine_->accounts().add_user("Torvane", platform::SecretText(kPassword), "").ok());
  ASSERT_TRUE(machine_->sign_in("Torvane", kPassword));
  ASSERT_TRUE(machine_->sign_in("gamer", ""));
  machine_->sign_out("Torvane");
  start();
  ASSERT_TRUE(shows("shadow_exists_content"));
  views::OverlayHost& dialogs = builder_->page().overlays();

  click("shadow_delete_btn");
  ASSERT_EQ(dialogs.dialog_count(), 1);
  EXPECT_EQ(dialogs.top_dialog()->findChild<QLabel*>("delete_shadow_folder")->text(),
            R"(The user folder (C:\Users\Torvane) will also be removed.)");
  QTest::mouseClick(dialogs.top_dialog()->findChild<QPushButton*>("delete_cancel"), Qt::LeftButton);
  EXPECT_EQ(dialogs.dialog_count(), 0);
  EXPECT_TRUE(machine_->account_table().find("Torvane"));
  EXPECT_TRUE(shows("shadow_exists_content"));
  EXPECT_EQ(status(), "");

  click("shadow_delete_btn");
  QTest::mouseClick(dialogs.top_dialog()->findChild<QPushButton*>("delete_confirm"),
                    Qt::LeftButton);
  settle();
  EXPECT_EQ(dialogs.dialog_count(), 0);
  EXPECT_EQ(status(), "Shadow Profile deleted successfully");
  EXPECT_TRUE(shows("shadow_create_content"));
  EXPECT_FALSE(machine_->account_table().find("Torvane"));
  EXPECT_FALSE(machine_->files().is_directory(R"(C:\Users\Torvane)"));
}

TEST_F(ShadowScreenTest, LanguageChangeRetextsAllButTheStatusAndTheUserLine) {
  ASSERT_TRUE(machine_->accounts().add_user("Torvane", platform::SecretText(kPassword), "").ok());
  start();
  ASSERT_TRUE(shows("shadow_exists_content"));
  click("shadow_switch_btn");
  const QString message = status();
  builder_->switcher().find("shadow_profile")->rebuild("de");
  const auto german = [](const char* key) {
    return QString::fromUtf8(translations::get_text(key, "de").data(),
                             static_cast<qsizetype>(translations::get_text(key, "de").size()));
  };
  const auto labels = builder_->page().findChildren<QLabel*>();
  for (const char* key :
       {"shadow_profile", "shadow_first_login_warning", "shadow_profile_ready", "password_label"}) {
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [&](QLabel* label) {
      return label->text() == german(key);
    })) << key;
  }
  EXPECT_EQ(find<QPushButton>("shadow_switch_btn")->text(), german("switch_to_shadow"));
  EXPECT_EQ(status(), message);
  EXPECT_EQ(find<QLabel>("shadow_user_text")->text(), "User: Torvane");
}

TEST_F(ShadowScreenTest, ControllerOpensTheOnScreenKeyboardOnThePasswordFields) {
  auto& builder = start();
  views::GamepadNavigation& navigation = builder.gamepad_navigation();
  navigation.navigate_right();
  EXPECT_EQ(builder.state().focus_area, "shadow_fields");
  navigation.select_current();
  views::VirtualKeyboard& keyboard = builder.keyboard();
  ASSERT_TRUE(keyboard.state().active);
  EXPECT_EQ(keyboard.state().target_field, find<QLineEdit>("shadow_password_field"));
  keyboard.press_key();  // the first key of the grid
  keyboard.close(true);
  EXPECT_EQ(find<QLineEdit>("shadow_password_field")->text().size(), 1);

  machine_->virtual_clock()->advance(std::chrono::seconds(1));  // past the moves' debounce
  navigation.navigate_down();
  navigation.select_current();
  EXPECT_EQ(keyboard.state().target_field, find<QLineEdit>("shadow_confirm_field"));
  keyboard.close(false);
}

// Everything the password could have reached while an account was refused and then made.
struct Haystack {
  std::string where;
  std::string bytes;
};

std::vector<Haystack> files_below(const std::filesystem::path& root) {
  std::vector<Haystack> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    found.push_back({entry.path().string(), std::string((std::istreambuf_iterator<char>(in)),
                                                        std::istreambuf_iterator<char>())});
  }
  return found;
}

std::string utf16le(std::string_view ascii) {
  std::string out;
  for (const char c : ascii) out += {c, '\0'};
  return out;
}

TEST_F(ShadowScreenTest, SentinelPasswordIsFoundNowhereButAsTheAccountsDigest) {
  const auto log_file = sandbox_.path() / "logs" / "torvane.log";
  ASSERT_TRUE(utils::setup_logging(log_file, false));
  std::atomic<bool> refuse_once{true};
  overlay_.on_account_call([&](std::string_view function) -> std::optional<AccountResult> {
    if (function != "NetUserAdd" || !refuse_once.exchange(false)) return std::nullopt;
    return AccountResult{2245, "The password does not meet the password policy requirements."};
  });
  start();
  std::vector<Haystack> seen;
  for (const QString& typed :
       {QString(kSentinel) + " ", QString(kSentinel), QString(kSentinel), QString(kSentinel)}) {
    type(typed, QString(kSentinel));
    click("shadow_create_btn");
    seen.push_back({"status line", status().toStdString()});
  }
  EXPECT_EQ(seen[0].bytes, "Password cannot begin or end with a space");
  EXPECT_TRUE(seen[1].bytes.starts_with("Password does not meet Windows policy")) << seen[1].bytes;
  ASSERT_EQ(seen[2].bytes, "Shadow Profile created successfully");
  EXPECT_EQ(seen[3].bytes, "User 'Torvane' already exists");
  EXPECT_TRUE(machine_->sign_in("Torvane", kSentinel)) << "it reached Windows unchanged";
  ASSERT_TRUE(machine_->sign_in("gamer", ""));
  ASSERT_TRUE(machine_->save(sandbox_.path() / "simulated_pc.json"));
  builder_.reset();
  spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& logger) { logger->flush(); });
  (void)utils::setup_logging(std::nullopt, false);

  for (const auto& record : machine_->command_log()) {
    for (const auto& arg : record.args) seen.push_back({"command argument", arg});
    seen.push_back({"command line", record.line});
  }
  for (const auto& process : machine_->process_table().all()) {
    for (const auto& arg : process.args) seen.push_back({"process " + process.name, arg});
  }
  for (auto& file : files_below(sandbox_.path())) seen.push_back(std::move(file));
  // The task store holds the account's three tasks, the auto-start one as the account itself.
  for (const auto name :
       {utils::ShadowProfile::AUTO_START_TASK_NAME, utils::ShadowProfile::WU_PAUSE_TASK_NAME,
        utils::ShadowProfile::WU_RESUME_TASK_NAME}) {
    auto definition = sim::stored_task_xml(machine_->sandbox(), "\\" + std::string(name));
    ASSERT_TRUE(definition) << name;
    seen.push_back({"task " + std::string(name), *std::move(definition)});
  }
  EXPECT_NE(seen.back().bytes.find("<UserId>S-1-5-18</UserId>"), std::string::npos);
  const auto log = std::find_if(seen.begin(), seen.end(),
                                [&](const Haystack& h) { return h.where == log_file.string(); });
  ASSERT_NE(log, seen.end());
  EXPECT_NE(log->bytes.find("User 'Torvane' created successfully"), std::string::npos);

  for (const auto& hay : seen) {
    EXPECT_EQ(hay.bytes.find(kSentinel), std::string::npos) << hay.where;
    EXPECT_EQ(hay.bytes.find(utf16le(kSentinel)), std::string::npos) << hay.where;
  }
  const std::string digest = machine_->account_table().find("Torvane")->password_hash;
  const auto state = std::find_if(seen.begin(), seen.end(), [](const Haystack& h) {
    return h.where.ends_with("simulated_pc.json");
  });
  ASSERT_NE(state, seen.end());
  EXPECT_NE(state->bytes.find(digest), std::string::npos) << "the accounts table keeps its digest";
}

TEST_F(ShadowScreenTest, FirstLoginSetupRunsOnceAndReportsInASnackBar) {
  ASSERT_TRUE(machine_->accounts().add_user("Torvane", platform::SecretText(kPassword), "").ok());
  ASSERT_TRUE(machine_->sign_in("Torvane", kPassword));
  machine_->set_admin(false);
  const std::string temp = *machine_->system().environment("TEMP");
  const auto leave_temp_file = [&] {
    ASSERT_TRUE(machine_->files().write_file(temp + R"(\setup.log)", std::string(2 << 20, 'x')));
  };
  const auto snack_bar = [this]() -> QString {
    QLabel* bar = builder_->page().findChild<QLabel*>("snack_bar");
    return bar ? bar->text() : QString();
  };
  const auto start_and_wait = [&](std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    start();
    test_support::process_events_until([&] { return !snack_bar().isEmpty(); }, limit);
    return snack_bar().toStdString();
  };

  leave_temp_file();
  const std::string first = start_and_wait();
  EXPECT_TRUE(std::regex_match(
      first,
      std::regex(R"(Temp files cleaned \(2 MB freed\) \| Shadow Profile auto-optimized \(\d+ )"
                 R"(settings applied\) \| Gaming dark theme applied \| Mouse acceleration )"
                 R"(disabled \| Sticky/Filter keys shortcuts disabled \| 2 launcher )"
                 R"(shortcuts created: Steam, Epic Games Launcher)")))
      << first;
  EXPECT_TRUE(machine_->files().is_file(R"(C:\Users\Torvane\.torvane_shadow_optimized_v1)"));
  EXPECT_TRUE(machine_->files().is_file(R"(C:\Users\Torvane\Desktop\Steam.lnk)"));

  builder_.reset();
  EXPECT_EQ(start_and_wait(std::chrono::milliseconds(500)), "")
      << "nothing to clean, nothing to tune";
  builder_.reset();
  leave_temp_file();
  EXPECT_EQ(start_and_wait(), "Temp files cleaned (2 MB freed)");
}

TEST_F(ShadowScreenTest, FirstRunAppliesOnlyAndLeavesMachineWideTweaksAsTheyWere) {
  utils::WindowsVersion version(machine_->system());
  optimizers::Torvane engine(*machine_, version);
  ASSERT_TRUE(engine._set_high_performance());
  ASSERT_TRUE(engine._disable_cortana());
  ASSERT_TRUE(engine._disable_nagle());
  ASSERT_TRUE(machine_->accounts().add_user("Torvane", platform::SecretText(kPassword), "").ok());
  ASSERT_TRUE(machine_->sign_in("Torvane", kPassword));
  machine_->set_admin(false);
  utils::ShadowProfile profile(*machine_);
  const auto report = views::run_shadow_profile_setup(profile, engine, translations::get_text, "en",
                                                      *utils::get_logger("main"));
  ASSERT_FALSE(report.empty());
  EXPECT_TRUE(report.front().starts_with("Shadow Profile auto-optimized (")) << report.front();
  EXPECT_TRUE(engine._is_high_performance_active());
  EXPECT_TRUE(engine._is_cortana_disabled());
  EXPECT_TRUE(engine._is_nagle_disabled());
  EXPECT_TRUE(engine._is_game_mode_enabled());
  EXPECT_FALSE(profile.is_first_run_in_shadow());
}

}  // namespace
