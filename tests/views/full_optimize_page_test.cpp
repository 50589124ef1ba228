#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QAction>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPushButton>

#include "switch_page_fixture.h"
#include "views/full_catalogue.h"
#include "views/optimization_views.h"

namespace {

using test_support::SwitchPageTest;

constexpr platform::VersionNumbers kWindows10{10, 0, 19045};

std::vector<std::string> keys_of(const views::RowList& rows) {
  std::vector<std::string> keys;
  for (const QWidget* row : rows) keys.push_back(row->property("key").toString().toStdString());
  return keys;
}

class FullPageTest : public SwitchPageTest {
 protected:
  views::SwitchPage& build() {
    return SwitchPageTest::build(views::make_full_optimize_page(ctx()));
  }
  QString description(const std::string& key) {
    return row_of(key)->findChild<QLabel*>("switch_desc")->text();
  }
  bool warns(const std::string& key) {
    return row_of(key)->findChild<QLabel*>("switch_icon") != nullptr;
  }
  void choose_provider(const std::string& value) {
    auto* action =
        page_object_->view()->findChild<QAction*>(QString::fromStdString("dns_choice_" + value));
    ASSERT_NE(action, nullptr) << value;
    action->trigger();
  }
  QString provider_label() { return text_of("dns_label"); }
  std::string provider() {
    std::lock_guard guard(state_.state_lock);
    return full_[std::string(views::kDnsProviderKey)].get<std::string>();
  }
  std::vector<std::string> dns_of(const std::string& adapter) {
    for (const auto& entry : machine_->network_state().adapters()) {
      if (entry.name == adapter) return entry.dns_servers();
    }
    return {};
  }
};

TEST(LowMemory, ThresholdIsBelowEightAndAHalfGibibytes) {
  struct Case {
    std::optional<std::uint64_t> bytes;
    bool low;
  };
  for (const Case& c : {Case{9'126'805'503, true}, Case{9'126'805'504, false},
                        Case{9'126'805'505, false}, Case{std::nullopt, false}}) {
    EXPECT_EQ(views::is_low_memory(c.bytes), c.low) << c.bytes.value_or(0);
  }
}

TEST(DnsProviders, MenuOffersBestThenTheEnginesProviders) {
  std::vector<std::string> menu;
  std::vector<std::string> labels;
  for (const auto& choice : views::dns_provider_choices()) {
    menu.push_back(choice.menu_text);
    labels.push_back(choice.label);
  }
  EXPECT_EQ(menu, (std::vector<std::string>{"Best (Auto-Select)", "Cloudflare (1.1.1.1)",
                                            "CF Gaming (1.1.1.2)", "Google (8.8.8.8)",
                                            "Quad9 (9.9.9.9)", "OpenDNS"}));
  EXPECT_EQ(labels, (std::vector<std::string>{"Best", "Cloudflare", "CF Gaming", "Google", "Quad9",
                                              "OpenDNS"}));
}

TEST_F(FullPageTest, Windows11ShowsEveryRowPlainWhateverTheMemory) {
  machine_->set_physical_memory(std::uint64_t{4} << 30);
  auto& page = build();
  std::vector<std::string> table;
  for (const auto& entry : views::FULL_SWITCH_ROWS) table.emplace_back(entry.key);
  EXPECT_EQ(keys_of(*page.lists().all), table);
  EXPECT_EQ(page.lists().left->size(), 16u);
  EXPECT_EQ(page.lists().right->size(), 15u);
  EXPECT_EQ((*page.lists().all)[8]->property("key").toString(), "network_dns_gaming");
  EXPECT_EQ(page.view()->findChildren<QFrame*>("category_card").size(), 7);
  EXPECT_TRUE(switch_of("system_bcd_tweaks")->isEnabled());
  for (const char* key : {"system_priority_boost", "memory_compression", "disk_ntfs_advanced"}) {
    EXPECT_FALSE(warns(key)) << key;
  }
  EXPECT_EQ(parts_.nav.containers.at("full_left"), page.lists().left);
  EXPECT_EQ(std::any_cast<QWidget*>(parts_.nav.widgets.at("full_optimize_normal_content")),
            page.content());
}

TEST_F(FullPageTest, Windows10VariantsFollowTheMemoryAtEachBuild) {
  machine_->set_version(kWindows10);
  auto text = [](const char* key) {
    return QString::fromStdString(std::string(translations::get_text(key, "en")));
  };
  struct Case {
    std::uint64_t bytes;
    bool low;
  };
  auto& page = build();
  for (const Case& c : {Case{9'126'805'503, true}, Case{9'126'805'504, false},
                        Case{std::uint64_t{32} << 30, false}}) {
    machine_->set_physical_memory(c.bytes);
    page.rebuild("en");
    EXPECT_FALSE(switch_of("system_bcd_tweaks")->isEnabled()) << c.bytes;
    EXPECT_FALSE(switch_of("system_bcd_tweaks")->isChecked());
    EXPECT_EQ(description("system_bcd_tweaks"), text("win10_bcd_blocked"));
    EXPECT_FALSE(wanted(full_, "system_bcd_tweaks")) << "set off at every build";
    EXPECT_TRUE(warns("disk_ntfs_advanced"));
    EXPECT_EQ(description("disk_ntfs_advanced"), text("win10_ntfs_adapted"));
    EXPECT_EQ(warns("system_priority_boost"), c.low) << c.bytes;
    EXPECT_EQ(warns("memory_compression"), c.low) << c.bytes;
    EXPECT_EQ(description("memory_compression") == text("win10_memory_caution"), c.low);
    EXPECT_EQ(description("system_priority_boost") == text("win10_priority_low_ram"), c.low);
  }
}

TEST_F(FullPageTest, ProviderChoiceSurvivesToggleAllAndAReText) {
  build();
  const bool dns_on = switch_of("network_dns_gaming")->isChecked();
  choose_provider("google");
  EXPECT_EQ(provider_label(), "Google");
  EXPECT_EQ(provider(), "google");
  EXPECT_EQ(switch_of("network_dns_gaming")->isChecked(), dns_on) << "the switch stays";

  click(widget("restore_all_button"));
  click(widget("optimize_all_button"));
  EXPECT_EQ(provider(), "google");
  set_lang("de");
  parts_.rebuild("de");
  EXPECT_EQ(provider_label(), "Google");
  EXPECT_TRUE(switch_of("network_dns_gaming")->isChecked()) << "Optimize All's value kept";
  EXPECT_EQ(text_of("page_subtitle").toStdString(),
            translations::get_text("full_optimize_subtitle", "de"));
}

TEST_F(FullPageTest, ChosenProviderReachesTheRun) {
  auto& page = build();
  sync_now();
  machine_->set_prompt({sim::PromptAnswer::accept});
  if (!switch_of("network_dns_gaming")->isChecked()) click(switch_of("network_dns_gaming"));
  choose_provider("quad9");
  apply_and_confirm(page);
  ASSERT_TRUE(wait_for_runs(page));
  EXPECT_EQ(dns_of("Ethernet"), (std::vector<std::string>{"9.9.9.9", "149.112.112.112"}));
  EXPECT_TRUE(widget("dns_panel")->isHidden()) << "no benchmark for a chosen provider";
}

TEST_F(FullPageTest, BestDnsFillsThePanelAsResolversAnswerAndSetsTheFastestEverywhereUp) {
  auto& network = machine_->network_state();
  using std::chrono::milliseconds;
  network.set_resolver("1.1.1.1", milliseconds(30));
  network.set_resolver("1.1.1.2", milliseconds(20));
  network.set_resolver("8.8.8.8", milliseconds(11));
  network.set_resolver("9.9.9.9", std::nullopt);  // silent
  network.set_resolver("208.67.222.222", milliseconds(40));
  const auto wifi_before = dns_of("Wi-Fi");
  auto& page = build();
  sync_now();
  machine_->set_prompt({sim::PromptAnswer::accept});
  if (!switch_of("network_dns_gaming")->isChecked()) click(switch_of("network_dns_gaming"));
  ASSERT_EQ(provider(), "best");
  sleeper_.close();
  apply_and_confirm(page);
  ASSERT_TRUE(until_paused(1));
  QCoreApplication::processEvents();

  std::vector<std::string> providers;
  std::vector<QString> figures;
  for (auto* row : widget("dns_rows")->findChildren<QWidget*>("dns_row")) {
    providers.push_back(row->property("provider").toString().toStdString());
    figures.push_back(row->findChild<QLabel*>("dns_latency")->text());
  }
  EXPECT_EQ(providers, (std::vector<std::string>{"cloudflare", "cloudflare_gaming", "google",
                                                 "quad9", "opendns"}));
  EXPECT_EQ(figures, (std::vector<QString>{"30.0ms", "20.0ms", "11.0ms", "timeout", "40.0ms"}));
  const auto rows = widget("dns_rows")->findChildren<QWidget*>("dns_row");
  EXPECT_EQ(rows[2]->findChild<QLabel*>("dns_server")->text(), ">> Google (8.8.8.8)");
  EXPECT_EQ(rows[0]->findChild<QLabel*>("dns_server")->text(), "Cloudflare (1.1.1.1)");
  EXPECT_EQ(text_of("dns_winner"), ">> Selected: Google (11.0ms)");
  EXPECT_TRUE(text_of("progress_status").endsWith(" | DNS: Google (11.0ms)"));
  EXPECT_EQ(sleeper_.slept(), std::chrono::seconds(5));

  sleeper_.open();
  ASSERT_TRUE(wait_for_runs(page));
  EXPECT_TRUE(widget("dns_panel")->isHidden());
  EXPECT_EQ(widget("dns_rows")->layout()->count(), 0) << "its rows emptied";
  const std::vector<std::string> google{"8.8.8.8", "8.8.4.4"};
  EXPECT_EQ(dns_of("Ethernet"), google);
  EXPECT_EQ(dns_of("vEthernet (WSL)"), google) << "a virtual adapter that is up too";
  EXPECT_EQ(dns_of("Wi-Fi"), wifi_before) << "an adapter that is down is left alone";
  EXPECT_EQ(engine_._dns_benchmark_callback, nullptr) << "the slot is emptied after the run";
}

TEST_F(FullPageTest, Windows10NeverRestoresBootSettingsItCannotShow) {
  machine_->set_version(kWindows10);
  machine_->set_admin(true);
  // Applied before, under Windows 11 or an older version of the program.
  ASSERT_EQ(machine_->raw_registry().write(platform::Hive::current_user, R"(SOFTWARE\Torvane)",
                                           "BcdTweaksApplied", platform::RegValue::dword(1)),
            platform::RegStatus::ok);
  ASSERT_TRUE(engine_._is_bcd_tweaks_optimized());
  auto& page = build();
  sync_now();
  EXPECT_TRUE(switch_of("system_bcd_tweaks")->isChecked()) << "the live state, though disabled";
  page.rebuild("en");  // a language change turns the disabled row's key off again
  ASSERT_FALSE(wanted(full_, "system_bcd_tweaks"));
  click(widget("restore_all_button"));  // and wanting everything off does not reach it either

  apply_and_confirm(page);
  ASSERT_TRUE(wait_for_runs(page));
  EXPECT_TRUE(engine_._is_bcd_tweaks_optimized());
  EXPECT_FALSE(text_of("progress_status").startsWith("Failed"));
}

TEST_F(FullPageTest, GamingAccountShowsOnlyTheNoticeAndReTextsIt) {
  shadow_ = true;
  auto& page = build();
  EXPECT_FALSE(parts_.buttons);
  EXPECT_TRUE(parts_.nav.containers.at("full_left")->empty());
  EXPECT_TRUE(parts_.nav.containers.at("full_right")->empty());
  EXPECT_FALSE(parts_.nav.buttons.contains("full_apply"));
  EXPECT_TRUE(widget("full_optimize_notice")->isVisible());
  EXPECT_FALSE(page.content()->isVisible());
  const views::RowList rows_before = *page.lists().all;

  parts_.rebuild("de");
  EXPECT_EQ(text_of("notice_heading").toStdString(),
            translations::get_text("not_available_shadow", "de"));
  EXPECT_EQ(*page.lists().all, rows_before) << "the rows built at start-up stay";
}

}  // namespace
