#include "app/page_builder.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "platform/sim/machine.h"
#include "qt_test_app.h"
#include "test_support/sandbox.h"
#include "translations/translations.h"
#include "utils/json_io.h"
#include "utils/maker_site.h"
#include "views/overlay_host.h"

namespace {

// Records the end of the process tree instead of ending the test.
class FakeProcessTree final : public platform::OwnProcessTree {
 public:
  bool terminate_own_process_tree() override {
    settings_at_end = read_settings();
    ++calls;
    return true;
  }
  std::function<nlohmann::ordered_json()> read_settings;
  nlohmann::ordered_json settings_at_end;
  int calls = 0;
};

class PageBuilderTest : public test_support::QtTest {
 protected:
  PageBuilderTest() : machine_(sim::Machine::fresh({.sandbox = sandbox_.path() / "pc"})) {
    tree_.read_settings = [this] {
      return utils::read_json_file(sandbox_.path() / "app_settings.json").value;
    };
  }

  void write_settings(const std::string& json) {
    std::ofstream(sandbox_.path() / "app_settings.json") << json;
  }

  app::PageBuilder& start(std::vector<views::ViewBuilder> builders = {}) {
    builder_ = std::make_unique<app::PageBuilder>(
        app::AppEnvironment{.windows = *machine_,
                            .process_tree = tree_,
                            .data_dir = sandbox_.path(),
                            .assets_dir = sandbox_.path(),
                            .keep_machine = [this] { ++machine_kept_; },
                            .builders = std::move(builders),
                            .quit = [this](int status) { exit_statuses_.push_back(status); }});
    builder_->main();
    return *builder_;
  }

  test_support::Sandbox sandbox_;
  std::unique_ptr<sim::Machine> machine_;
  FakeProcessTree tree_;
  int machine_kept_ = 0;
  std::vector<int> exit_statuses_;
  std::unique_ptr<app::PageBuilder> builder_;
};

TEST_F(PageBuilderTest, FirstStartShowsTheFramelessPageUnderTheDisclaimer) {
  auto& builder = start();
  app::PageFrame& page = builder.page();
  EXPECT_TRUE(page.isVisible());
  EXPECT_TRUE(page.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(page.size(), QSize(1250, 850));
  EXPECT_EQ(page.minimumSize(), QSize(1050, 750));
  EXPECT_EQ(page.overlays().dialog_count(), 1) << "the disclaimer";
  EXPECT_NE(page.overlays().top_dialog()->findChild<QPushButton*>("disclaimer_accept_button"),
            nullptr);
  for (const auto& [key, label] : page.stat_widgets()) EXPECT_TRUE(label->text().endsWith("--%"));
  EXPECT_FALSE(page.shadow_badge()->isVisibleTo(&page));
  QStringList footer;
  for (QLabel* label : page.findChildren<QLabel*>("footer_text")) footer << label->text();
  EXPECT_EQ(footer,
            (QStringList{"Torvane 1.0.0", QString::fromStdString(utils::maker_web_address())}));
}

TEST_F(PageBuilderTest, AcceptingTheDisclaimerStartsTheApplication) {
  auto& builder = start();
  QTest::mouseClick(
      builder.page().overlays().top_dialog()->findChild<QPushButton*>("disclaimer_accept_button"),
      Qt::LeftButton);
  EXPECT_EQ(builder.page().overlays().dialog_count(), 0);
  EXPECT_EQ(builder.settings().get_bool("disclaimer_accepted"), true);
  EXPECT_EQ(builder.state().current_menu, 0) << "the scan entry, its view absent";
}

TEST_F(PageBuilderTest, ClosingSavesTheSettingsAndThenEndsTheTree) {
  write_settings(R"({"language": "en", "disclaimer_accepted": true, "kept": 7})");
  auto& builder = start();
  builder.settings().update(
      [](utils::AppSettings& record) { record["timer_resolution_value"] = 1; });
  std::filesystem::remove(sandbox_.path() / "app_settings.json");

  QToolButton* close = nullptr;
  for (auto* button : builder.page().findChildren<QToolButton*>("window_button")) {
    if (button->property("role") == "close") close = button;
  }
  ASSERT_NE(close, nullptr);
  QTest::mouseClick(close, Qt::LeftButton);
  ASSERT_EQ(tree_.calls, 1);
  EXPECT_EQ(machine_kept_, 1);
  EXPECT_EQ(tree_.settings_at_end, nlohmann::ordered_json::parse(
                                       R"({"language": "en", "disclaimer_accepted": true,
                                           "kept": 7, "timer_resolution_value": 1})"))
      << "saved before the tree ended";

  QCloseEvent system_close;  // Alt+F4, the task bar, the system menu
  QCoreApplication::sendEvent(&builder.page(), &system_close);
  EXPECT_EQ(tree_.calls, 2) << "the system's close takes the same path";
  EXPECT_FALSE(system_close.isAccepted()) << "the window never closes by itself";
}

TEST_F(PageBuilderTest, DecliningTheDisclaimerEndsTheProgramAndWritesNothing) {
  for (const std::optional<std::string>& before :
       {std::optional<std::string>(), std::optional<std::string>(R"({"language": "de"})")}) {
    SCOPED_TRACE(before.value_or("no settings file"));
    std::filesystem::remove(sandbox_.path() / "app_settings.json");
    if (before) write_settings(*before);
    auto& builder = start();
    QTest::mouseClick(builder.page().overlays().top_dialog()->findChild<QPushButton*>(
                          "disclaimer_decline_button"),
                      Qt::LeftButton);
    EXPECT_EQ(exit_statuses_, std::vector<int>{0});
    EXPECT_EQ(tree_.calls, 0) << "ended with status 0, not by ending the tree";
    std::ifstream file(sandbox_.path() / "app_settings.json");
    const std::string after((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    EXPECT_EQ(after, before.value_or("")) << "nothing written, so the next start asks again";
    exit_statuses_.clear();
  }
}

TEST_F(PageBuilderTest, TheSidebarSettingsButtonOpensTheSettingsDialog) {
  write_settings(R"({"language": "ja", "disclaimer_accepted": true})");
  auto& builder = start();
  QTest::mouseClick(builder.page().sidebar().settings_button(), Qt::LeftButton);
  ASSERT_EQ(builder.page().overlays().top_dialog(), builder.settings_dialog());
  EXPECT_EQ(builder.language_dropdown()->value(), "ja");
  EXPECT_EQ(builder.settings_controls().title_text->text().toStdString(),
            translations::get_text("settings", "ja"));
}

TEST_F(PageBuilderTest, SidebarClicksAreIgnoredWhileBusy) {
  write_settings(R"({"language": "en", "disclaimer_accepted": true})");
  auto& builder = start();
  auto& entries = builder.page().sidebar().menu_containers();
  ASSERT_TRUE(builder.state().set_busy(true));
  QTest::mouseClick(entries[2], Qt::LeftButton);
  EXPECT_EQ(builder.state().current_menu, 0);
  EXPECT_FALSE(entries[2]->property("selected").toBool());
  builder.state().set_busy(false);
  QTest::mouseClick(entries[2], Qt::LeftButton);
  EXPECT_EQ(builder.state().current_menu, 2);
  EXPECT_TRUE(entries[2]->property("selected").toBool());
  EXPECT_FALSE(entries[0]->property("selected").toBool());
}

// Two screens' builders, answering their views in another order than the content stack's.
std::vector<views::ViewBuilder> two_builders(std::vector<std::string>& built,
                                             views::ViewContext*& context) {
  const auto view = [](const char* id, const char* name) {
    auto* root = new QWidget;
    root->setObjectName(QString::fromLatin1(id));
    return views::ViewParts{.view_id = id, .name = name, .view = root};
  };
  return {
      {"maintenance",
       [&, view](views::ViewContext& ctx) {
         context = &ctx;
         auto parts = view("maintenance", "Maintenance");
         parts.buttons = std::make_shared<views::ButtonList>();
         return std::vector<views::ViewParts>{std::move(parts)};
       }},
      {"optimize",
       [&, view](views::ViewContext&) {
         auto parts = view("quick_optimize", "Quick Optimize");
         parts.ensure_built = [&] { built.push_back("quick_optimize"); };
         parts.rest_color = "bg_hover";
         auto scan = view("scan", "Scan");
         return std::vector<views::ViewParts>{std::move(parts), std::move(scan)};
       }},
  };
}

TEST_F(PageBuilderTest, ViewsTakeTheirPlacesInTheContentStackOrder) {
  std::vector<std::string> built;
  views::ViewContext* context = nullptr;
  auto& builder = start(two_builders(built, context));
  std::vector<std::string> order;
  for (const auto& [id, view] : builder.switcher().views()) order.push_back(id);
  EXPECT_EQ(order, (std::vector<std::string>{"scan", "quick_optimize", "maintenance"}));
  EXPECT_EQ(built, std::vector<std::string>{"quick_optimize"}) << "rows built before the gate";
  const auto& nav = builder.navigation();
  EXPECT_TRUE(nav.view_buttons_map.contains("maintenance"));
  EXPECT_FALSE(nav.view_buttons_map.contains("quick_optimize"));
  EXPECT_EQ(nav.rest_colors.at("quick_optimize"), "bg_hover");

  ASSERT_NE(context, nullptr);
  EXPECT_FALSE(context->is_shadow_profile);
  EXPECT_EQ(&context->quick_optimize_options, &builder.quick_optimize_options());
  EXPECT_EQ(context->quick_optimize_options.size(), 18u);
  EXPECT_EQ(context->game_booster_state.categories, builder.game_booster_state().categories);
  EXPECT_EQ(context->get_lang(), "en");
  EXPECT_NE(context->scanner, nullptr);
  EXPECT_TRUE(context->mark_optimization_done && context->show_benchmark_history &&
              context->get_gaming_benchmark);
}

// The backend as the transport sees it: answers by endpoint, keeps every request.
class ScriptedHttp final : public platform::HttpClient {
 public:
  platform::HttpOutcome send(const platform::HttpRequest& request) override {
    std::lock_guard guard(lock);
    requests.push_back(request.method + " " + request.url);
    const bool install = request.url.ends_with("/install");
    return {.response = platform::HttpResponse{
                200, install ? R"({"message": "ok"})"
                             : R"({"latest_version": "1.1", "download_url": "https://x.test/d"})"}};
  }
  std::vector<std::string> sent() {
    std::lock_guard guard(lock);
    return requests;
  }
  std::mutex lock;  // guards requests
  std::vector<std::string> requests;
};

TEST_F(PageBuilderTest, AfterTheDisclaimerTheInstallationIsRegisteredAndANewerVersionOffered) {
  write_settings(R"({"language": "de", "disclaimer_accepted": true})");
  ScriptedHttp http;
  builder_ = std::make_unique<app::PageBuilder>(
      app::AppEnvironment{.windows = *machine_,
                          .process_tree = tree_,
                          .data_dir = sandbox_.path(),
                          .assets_dir = sandbox_.path(),
                          .http = &http,
                          .backend_url = "https://backend.test/wp-json/trv/v1"});
  builder_->main();
  views::UpdateBanner* banner = builder_->update_banner();
  ASSERT_NE(banner, nullptr);
  ASSERT_TRUE(test_support::process_events_until([&] { return banner->isVisible(); }));
  EXPECT_EQ(banner->findChild<QLabel*>("update_text")->text(), "Neue Version 1.1 verf\u00fcgbar!");
  EXPECT_TRUE(test_support::process_events_until(
      [&] { return builder_->settings().get_bool("installation_registered") == true; }));
  auto sent = http.sent();
  std::sort(sent.begin(), sent.end());
  EXPECT_EQ(sent, (std::vector<std::string>{"GET https://backend.test/wp-json/trv/v1/version",
                                            "POST https://backend.test/wp-json/trv/v1/install"}));

  QTest::mouseClick(banner->findChild<QToolButton*>("update_dismiss"), Qt::LeftButton);
  EXPECT_FALSE(banner->isVisible());
  EXPECT_EQ(builder_->settings().get_string("dismissed_version"), "1.1");
}

TEST_F(PageBuilderTest, WithoutABackendNothingIsSentAndTheBannerStaysHidden) {
  write_settings(R"({"language": "en", "disclaimer_accepted": true})");
  ScriptedHttp http;
  builder_ = std::make_unique<app::PageBuilder>(app::AppEnvironment{.windows = *machine_,
                                                                    .process_tree = tree_,
                                                                    .data_dir = sandbox_.path(),
                                                                    .assets_dir = sandbox_.path(),
                                                                    .http = &http,
                                                                    .backend_url = std::nullopt});
  builder_->main();
  test_support::process_events_until([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_TRUE(http.sent().empty());
  EXPECT_FALSE(builder_->update_banner()->isVisible());
}

}  // namespace
