#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "app/page_builder.h"
#include "platform/sim/machine.h"
#include "qt_test_app.h"
#include "test_support/log_capture.h"
#include "test_support/sandbox.h"
#include "translations/translations.h"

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

class LanguageChangeTest : public test_support::QtTest {
 protected:
  // `failing` names a screen whose re-text throws; `absent` one that is not built.
  app::PageBuilder& start(const std::string& failing = "", const std::string& absent = "") {
    std::ofstream(sandbox_.path() / "app_settings.json")
        << R"({"language": "en", "disclaimer_accepted": true})";
    std::vector<views::ViewBuilder> builders;
    for (const Screen& screen : kScreens) {
      if (screen.view_id == absent) continue;
      builders.push_back({screen.name, [this, screen, failing](views::ViewContext&) {
                            views::ViewParts parts;
                            parts.view_id = screen.view_id;
                            parts.name = screen.name;
                            auto* label = new QLabel(text_of(screen.sample_key, "en"));
                            parts.view = label;
                            labels_[screen.view_id] = label;
                            const bool fails = failing == screen.view_id;
                            parts.rebuild = [this, label, screen, fails](const std::string& lang) {
                              order_.push_back(screen.name);
                              ring_turning_.push_back(
                                  builder_->settings_controls().apply_btn_ring->isVisible());
                              if (fails) throw std::runtime_error("no such widget");
                              label->setText(text_of(screen.sample_key, lang.c_str()));
                            };
                            return std::vector<views::ViewParts>{std::move(parts)};
                          }});
    }
    builder_ = std::make_unique<app::PageBuilder>(
        app::AppEnvironment{.windows = *machine_,
                            .process_tree = tree_,
                            .data_dir = sandbox_.path(),
                            .assets_dir = sandbox_.path() / "assets",
                            .builders = std::move(builders)});
    builder_->main();
    return *builder_;
  }

  void open_dialog() {
    QTest::mouseClick(builder_->page().sidebar().settings_button(), Qt::LeftButton);
    ASSERT_EQ(builder_->page().overlays().top_dialog(), builder_->settings_dialog());
  }

  // Picks `lang`, presses Apply and waits until the button is ready again.
  void apply(const char* lang) {
    builder_->language_dropdown()->set_value(lang);
    QTest::mouseClick(builder_->settings_controls().apply_btn, Qt::LeftButton);
    ASSERT_TRUE(test_support::process_events_until(
        [this] { return builder_->settings_controls().apply_btn->isEnabled(); }));
  }

  QString status() const {
    return builder_->settings_dialog()->findChild<QLabel*>("settings_status")->text();
  }
  std::string settings_file() const {
    std::ifstream in(sandbox_.path() / "app_settings.json");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  test_support::Sandbox sandbox_;
  std::unique_ptr<sim::Machine> machine_ = sim::Machine::fresh({.sandbox = sandbox_.path() / "pc"});
  struct NoTree final : platform::OwnProcessTree {
    bool terminate_own_process_tree() override { return true; }
  } tree_;
  std::map<std::string, QLabel*> labels_;
  std::vector<std::string> order_;
  std::vector<bool> ring_turning_;
  std::unique_ptr<app::PageBuilder> builder_;
};

TEST_F(LanguageChangeTest, EveryScreenIsReTextedInTheFixedOrderWhileTheRingTurns) {
  auto& builder = start();
  builder.state().cache_time_quick = 100;
  builder.state().cache_time_debloat = 100;
  open_dialog();
  for (const char* lang : {"de", "ja"}) {
    SCOPED_TRACE(lang);
    order_.clear();
    ring_turning_.clear();
    builder.language_dropdown()->set_value(lang);
    QTest::mouseClick(builder.settings_controls().apply_btn, Qt::LeftButton);
    EXPECT_FALSE(builder.settings_controls().apply_btn->isEnabled());
    EXPECT_EQ(builder.settings_controls().apply_btn_text->text(),
              QString::fromUtf8(std::string(views::language_name(lang)).c_str()) + "...");
    ASSERT_TRUE(test_support::process_events_until(
        [&] { return builder.settings_controls().apply_btn->isEnabled(); }));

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
    EXPECT_EQ(builder.current_lang(), lang);
    EXPECT_EQ(builder.settings().get_string("language"), lang);
    EXPECT_NE(settings_file().find(std::string("\"language\": \"") + lang + "\""),
              std::string::npos);
    EXPECT_EQ(builder.settings_controls().apply_btn_text->text(), text_of("apply", lang));
    EXPECT_FALSE(builder.settings_controls().apply_btn_ring->isVisible());
    EXPECT_EQ(builder.settings_controls().title_text->text(), text_of("settings", lang));
    EXPECT_EQ(builder.language_dropdown()->label()->text(), text_of("language_label", lang));
    auto* first_title =
        builder.page().sidebar().menu_containers()[1]->findChild<QLabel*>("menu_title");
    EXPECT_EQ(first_title->text(), text_of("menu_quick", lang));
    EXPECT_EQ(
        builder.page().sidebar().settings_button()->findChild<QLabel*>("settings_text")->text(),
        text_of("settings", lang));
  }
  EXPECT_EQ(builder.state().cache_time_quick, 0);
  EXPECT_EQ(builder.state().cache_time_debloat, 0);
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
  QTest::mouseClick(builder_->settings_dialog()->findChild<QPushButton*>("settings_close"),
                    Qt::LeftButton);
  EXPECT_EQ(builder_->page().overlays().dialog_count(), 0);
  EXPECT_TRUE(status().isEmpty());
  builder_->language_dropdown()->set_value("ko");
  open_dialog();
  EXPECT_EQ(builder_->language_dropdown()->value(), "de");
}

TEST_F(LanguageChangeTest, ApplyingTheCurrentLanguageDoesNothing) {
  start();
  const std::string before = settings_file();
  open_dialog();
  QTest::mouseClick(builder_->settings_controls().apply_btn, Qt::LeftButton);
  test_support::process_events_until([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_TRUE(builder_->settings_controls().apply_btn->isEnabled());
  EXPECT_FALSE(builder_->settings_controls().apply_btn_ring->isVisible());
  EXPECT_TRUE(status().isEmpty());
  EXPECT_TRUE(order_.empty());
  EXPECT_EQ(settings_file(), before);
}

TEST_F(LanguageChangeTest, TheLegalLinksOpenAboveTheDialogAndCloseBackToIt) {
  start();
  open_dialog();
  auto& overlays = builder_->page().overlays();
  const std::vector<std::pair<const char*, const char*>> links = {
      {"terms_entry", "terms_dialog"}, {"privacy_entry", "privacy_dialog"}};
  for (const auto& [entry, dialog] : links) {
    SCOPED_TRACE(entry);
    QTest::mouseClick(builder_->settings_dialog()->findChild<QWidget*>(entry), Qt::LeftButton);
    ASSERT_EQ(overlays.dialog_count(), 2);
    EXPECT_EQ(overlays.top_dialog()->objectName(), dialog);
    QTest::mouseClick(overlays.top_dialog()->findChild<QPushButton*>("close"), Qt::LeftButton);
    EXPECT_EQ(overlays.top_dialog(), builder_->settings_dialog());
  }
  // Escape closes the settings dialog as Close does, and it opens again unchanged.
  QTest::keyClick(builder_->settings_controls().apply_btn, Qt::Key_Escape);
  EXPECT_EQ(overlays.dialog_count(), 0);
  open_dialog();
}

}  // namespace
