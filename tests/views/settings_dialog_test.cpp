#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "qt_test_app.h"
#include "test_support/log_capture.h"
#include "test_support/sandbox.h"
#include "translations/translations.h"
#include "utils/app_settings_io.h"
#include "utils/json_io.h"
#include "utils/logging.h"
#include "views/dialogs.h"
#include "views/language_change.h"
#include "views/overlay_host.h"
#include "views/settings_dialog.h"
#include "views/ui_helpers.h"
#include "views/view_switching.h"

namespace {

// A stand-in screen per view: one label that its re-text fills with a sample text.
struct Screen {
  const char* view_id;
  const char* name;
  const char* sample_key;
};

const std::vector<Screen> kScreens = {
    {"scan", "Scan", "scan_button"},
    {"results", "Results", "optimize_now"},
    {"quick_optimize", "Quick Optimize", "menu_quick"},
    {"full_optimize", "Full Optimize", "menu_full"},
    {"debloat", "Debloat", "debloat_subtitle"},
    {"maintenance", "Maintenance", "menu_maintenance"},
    {"timer_resolution", "Timer Resolution", "menu_timer_resolution"},
    {"game_booster", "Game Booster", "game_booster_subtitle"},
    {"shadow_profile", "Shadow Profile", "shadow_profile_desc"},
};

QString text_of(const char* key, const char* lang) {
  return QString::fromUtf8(std::string(translations::get_text(key, lang)).c_str());
}

// The settings dialog over a page with the sidebar and stand-in screens, wired as the page
// builder wires them.
class LanguageChangeTest : public test_support::QtTest {
 protected:
  // `failing` names a screen whose re-text throws; `absent` one that is not built.
  LanguageChangeTest& start(const std::string& failing = "", const std::string& absent = "") {
    utils::write_json_file(
        settings_file_,
        nlohmann::ordered_json::parse(R"({"language": "en", "disclaimer_accepted": true})"));
    settings_ = std::make_unique<utils::SettingsStore>(settings_file_,
                                                       utils::read_json_file(settings_file_).value);
    page_.resize(1250, 850);
    auto* row = new QHBoxLayout(&page_);
    sidebar_ = new views::Sidebar({}, translations::get_text, "en", [](int) {});
    row->addWidget(sidebar_);
    overlays_ = new views::OverlayHost(&page_);
    switcher_ = std::make_unique<views::ViewSwitcher>(
        state_, &page_, std::vector<views::SwitchPageCache>{}, utils::get_logger("main"),
        views::ViewSwitcher::Hooks{});
    for (const Screen& screen : kScreens) {
      if (screen.view_id == absent) continue;
      views::ViewParts parts;
      parts.view_id = screen.view_id;
      parts.name = screen.name;
      auto* label = new QLabel(text_of(screen.sample_key, "en"), &page_);
      parts.view = label;
      labels_[screen.view_id] = label;
      const bool fails = failing == screen.view_id;
      parts.rebuild = [this, label, screen, fails](const std::string& lang) {
        order_.push_back(screen.name);
        ring_turning_.push_back(controls_.apply_btn_ring->isVisible());
        if (fails) throw std::runtime_error("no such widget");
        label->setText(text_of(screen.sample_key, lang.c_str()));
      };
      switcher_->add_view(std::move(parts));
    }
    dropdown_ = new views::LanguageDropdown(translations::get_text, "en");
    status_ = new QLabel;
    auto [dialog, controls] = views::build_settings_dialog(
        utils::COLORS, translations::get_text, "en", dropdown_, status_,
        [this] { views::show_disclaimer_readonly(*overlays_, lang_, utils::COLORS); },
        [this] {
          views::show_privacy_policy(*overlays_, lang_, utils::COLORS, TORVANE_PRIVACY_POLICY_FILE);
        },
        [this] { change_->_apply_language_change(); },
        [this] { views::close_settings(dialog_, status_, *overlays_); });
    dialog_ = dialog;
    controls_ = controls;
    dialog_->setParent(overlays_);
    dialog_->hide();
    change_ = std::make_unique<views::LanguageChange>(views::LanguageChangeParts{
        .page = &page_,
        .controls = controls_,
        .language_dropdown = dropdown_,
        .status_text = status_,
        .sidebar = sidebar_,
        .app_settings = settings_.get(),
        .state = &state_,
        .get_text = translations::get_text,
        .get_lang = [this] { return lang_; },
        .set_lang = [this](const std::string& lang) { lang_ = lang; },
        .screens = [this] { return views::retext_screens(*switcher_); },
        .start_worker =
            [](std::function<void()> work) {
              views::start_daemon_thread(QStringLiteral("language_change"), std::move(work));
            },
        .logger = utils::get_logger("main")});
    page_.show();
    return *this;
  }

  void open_dialog() {
    views::open_settings(dialog_, status_, dropdown_, *settings_, *overlays_);
    ASSERT_EQ(overlays_->top_dialog(), dialog_);
  }

  // Picks `lang`, presses Apply and waits until the button is ready again.
  void apply(const char* lang) {
    dropdown_->set_value(lang);
    QTest::mouseClick(controls_.apply_btn, Qt::LeftButton);
    ASSERT_TRUE(
        test_support::process_events_until([this] { return controls_.apply_btn->isEnabled(); }));
  }

  QString status() const { return status_->text(); }
  std::string settings_file() const {
    std::ifstream in(settings_file_);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  test_support::Sandbox sandbox_;
  std::filesystem::path settings_file_ = sandbox_.path() / "app_settings.json";
  std::unique_ptr<utils::SettingsStore> settings_;
  utils::AppState state_;
  std::string lang_ = "en";
  QWidget page_;
  views::Sidebar* sidebar_ = nullptr;
  views::OverlayHost* overlays_ = nullptr;
  std::unique_ptr<views::ViewSwitcher> switcher_;
  views::LanguageDropdown* dropdown_ = nullptr;
  QLabel* status_ = nullptr;
  views::OverlayDialog* dialog_ = nullptr;
  views::SettingsControls controls_;
  std::unique_ptr<views::LanguageChange> change_;
  std::map<std::string, QLabel*> labels_;
  std::vector<std::string> order_;
  std::vector<bool> ring_turning_;
};

TEST_F(LanguageChangeTest, EveryScreenIsReTextedInTheFixedOrderWhileTheRingTurns) {
  start();
  state_.cache_time_quick = 100;
  state_.cache_time_debloat = 100;
  open_dialog();
  for (const char* lang : {"de", "ja"}) {
    SCOPED_TRACE(lang);
    order_.clear();
    ring_turning_.clear();
    dropdown_->set_value(lang);
    QTest::mouseClick(controls_.apply_btn, Qt::LeftButton);
    EXPECT_FALSE(controls_.apply_btn->isEnabled());
    EXPECT_EQ(controls_.apply_btn_text->text(),
              QString::fromUtf8(std::string(views::language_name(lang)).c_str()) + "...");
    ASSERT_TRUE(
        test_support::process_events_until([&] { return controls_.apply_btn->isEnabled(); }));

    EXPECT_EQ(order_, (std::vector<std::string>{"Quick Optimize", "Debloat", "Full Optimize",
                                                "Game Booster", "Maintenance", "Timer Resolution",
                                                "Shadow Profile", "Scan", "Results"}));
    EXPECT_EQ(ring_turning_, std::vector<bool>(9, true));
    for (const Screen& screen : kScreens) {
      EXPECT_EQ(labels_.at(screen.view_id)->text(), text_of(screen.sample_key, lang))
          << screen.view_id;
      EXPECT_NE(labels_.at(screen.view_id)->text(), text_of(screen.sample_key, "en"));
    }
    EXPECT_EQ(status(), text_of("language_set_to", lang) + " " +
                            QString::fromUtf8(std::string(views::language_name(lang)).c_str()))
        << "no restart note when every screen succeeded";
    EXPECT_EQ(lang_, lang);
    EXPECT_EQ(settings_->get_string("language"), lang);
    EXPECT_NE(settings_file().find(std::string("\"language\": \"") + lang + "\""),
              std::string::npos);
    EXPECT_EQ(controls_.apply_btn_text->text(), text_of("apply", lang));
    EXPECT_FALSE(controls_.apply_btn_ring->isVisible());
    EXPECT_EQ(controls_.title_text->text(), text_of("settings", lang));
    EXPECT_EQ(dropdown_->label()->text(), text_of("language_label", lang));
    auto* first_title = (*sidebar_).menu_containers()[1]->findChild<QLabel*>("menu_title");
    EXPECT_EQ(first_title->text(), text_of("menu_quick", lang));
    EXPECT_EQ((*sidebar_).settings_button()->findChild<QLabel*>("settings_text")->text(),
              text_of("settings", lang));
  }
  EXPECT_EQ(state_.cache_time_quick, 0);
  EXPECT_EQ(state_.cache_time_debloat, 0);
}

TEST_F(LanguageChangeTest, AFailingScreenIsNamedInTheRestartNoteAndAnAbsentOneNowhere) {
  const test_support::LogCapture log("main");
  start("shadow_profile", "timer_resolution");
  open_dialog();
  apply("de");
  EXPECT_EQ(status(), text_of("language_set_to", "de") + " Deutsch\n\u26A0 " +
                          text_of("restart_needed", "de") + ": Shadow Profile");
  EXPECT_EQ(labels_.at("results")->text(), text_of("optimize_now", "de")) << "the others went on";
  EXPECT_TRUE(log.has("Error rebuilding Shadow Profile: no such widget"));
  EXPECT_TRUE(
      log.has("Language change complete. Rebuilt: [Quick Optimize, Debloat, Full Optimize, "
              "Game Booster, Maintenance, Scan, Results], Failed: [Shadow Profile]"));

  // Closing clears the line, the note included; reopening shows the saved language.
  QTest::mouseClick(dialog_->findChild<QPushButton*>("settings_close"), Qt::LeftButton);
  EXPECT_EQ(overlays_->dialog_count(), 0);
  EXPECT_TRUE(status().isEmpty());
  dropdown_->set_value("ko");
  open_dialog();
  EXPECT_EQ(dropdown_->value(), "de");
}

TEST_F(LanguageChangeTest, ApplyingTheCurrentLanguageDoesNothing) {
  start();
  const std::string before = settings_file();
  open_dialog();
  QTest::mouseClick(controls_.apply_btn, Qt::LeftButton);
  test_support::process_events_until([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_TRUE(controls_.apply_btn->isEnabled());
  EXPECT_FALSE(controls_.apply_btn_ring->isVisible());
  EXPECT_TRUE(status().isEmpty());
  EXPECT_TRUE(order_.empty());
  EXPECT_EQ(settings_file(), before);
}

TEST_F(LanguageChangeTest, TheLegalLinksOpenAboveTheDialogAndCloseBackToIt) {
  start();
  open_dialog();
  auto& overlays = *overlays_;
  const std::vector<std::pair<const char*, const char*>> links = {
      {"terms_entry", "terms_dialog"}, {"privacy_entry", "privacy_dialog"}};
  for (const auto& [entry, dialog] : links) {
    SCOPED_TRACE(entry);
    QTest::mouseClick(dialog_->findChild<QWidget*>(entry), Qt::LeftButton);
    ASSERT_EQ(overlays.dialog_count(), 2);
    EXPECT_EQ(overlays.top_dialog()->objectName(), dialog);
    QTest::mouseClick(overlays.top_dialog()->findChild<QPushButton*>("close"), Qt::LeftButton);
    EXPECT_EQ(overlays.top_dialog(), dialog_);
  }
  // Escape closes the settings dialog as Close does, and it opens again unchanged.
  QTest::keyClick(controls_.apply_btn, Qt::Key_Escape);
  EXPECT_EQ(overlays.dialog_count(), 0);
  open_dialog();
}

}  // namespace
