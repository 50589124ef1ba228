#include "email_marketing/update_check.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/host/curl_http.h"
#include "platform/sim/state/virtual_clock.h"
#include "test_support/backend_server.h"
#include "test_support/log_capture.h"
#include "test_support/sandbox.h"

namespace {

using email_marketing::check_for_updates;
using email_marketing::compare_versions;
using std::chrono::seconds;
using test_support::BackendServer;

class UpdateCheckTest : public testing::Test {
 protected:
  std::optional<email_marketing::UpdateOffer> check(const std::string& base) {
    email_marketing::BackendClient client(http_,
                                          {.base_url = base,
                                           .install_timeout = std::chrono::seconds(1),
                                           .version_timeout = std::chrono::milliseconds(300)});
    return check_for_updates(client, settings_, "1.0.0", clock_);
  }
  std::string now_text() { return utils::settings_datetime(clock_.wall_now()); }
  void set(const std::string& key, const std::string& value) {
    settings_.update([&](utils::AppSettings& record) { record[key] = value; });
  }
  std::optional<std::string> last_check() { return settings_.get_string("last_update_check"); }

  host::CurlHttp http_;
  BackendServer server_;
  sim::VirtualClock clock_;
  test_support::Sandbox sandbox_;
  utils::SettingsStore settings_{sandbox_.path() / "app_settings.json",
                                 utils::AppSettings::object()};
};

TEST_F(UpdateCheckTest, AsksAtMostOnceADayInVirtualTime) {
  server_.answer("/version", {200, R"({"latest_version": "1.0.0"})"});
  const auto ago = [this](seconds s) { return utils::settings_datetime(clock_.wall_now() - s); };
  struct Case {
    std::optional<std::string> stored;
    bool fetches;
  };
  const std::vector<Case> cases = {
      {std::nullopt, true},        {ago(seconds(86399)), false},
      {ago(seconds(86400)), true}, {ago(seconds(-100)), false},  // a time ahead of the clock
      {"not a date", true},        {"2026-02-30T10:00:00", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.value_or("(none)"));
    settings_.update([&](utils::AppSettings& record) {
      record.erase("last_update_check");
      if (c.stored) record["last_update_check"] = *c.stored;
    });
    const auto before = server_.received().size();
    const test_support::LogCapture log("main");
    EXPECT_FALSE(check(server_.base_url()));
    EXPECT_EQ(server_.received().size() - before, c.fetches ? 1u : 0u);
    EXPECT_EQ(last_check(), c.fetches ? std::optional(now_text()) : c.stored);
    if (c.fetches) {
      EXPECT_TRUE(log.has("App is up to date (current=1.0.0, latest=1.0.0)"));
    }
  }

  // A stored time ahead of the clock holds until a day after it.
  set("last_update_check", ago(seconds(-100)));
  const test_support::LogCapture log("main");
  clock_.advance(seconds(86399));
  EXPECT_FALSE(check(server_.base_url()));
  EXPECT_TRUE(log.has("Update check skipped (last check 86299s ago)"));
  clock_.advance(seconds(101));
  const auto before = server_.received().size();
  EXPECT_FALSE(check(server_.base_url()));
  EXPECT_EQ(server_.received().size(), before + 1);
}

TEST_F(UpdateCheckTest, AFailedQueryKeepsTheLastCheckAndAFailedComparisonStillSavesIt) {
  const std::string earlier = utils::settings_datetime(clock_.wall_now() - seconds(90000));
  for (const std::string preset : {"unavailable", "not_json", "hang"}) {
    SCOPED_TRACE(preset);
    set("last_update_check", earlier);
    const test_support::LogCapture log("main");
    EXPECT_FALSE(check(server_.base_url(preset)));
    EXPECT_EQ(last_check(), earlier);
    const auto lines = log.lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
      return l.starts_with("Update check failed: ");
    }));
  }

  server_.answer("/version", {200, R"({"latest_version": "1.1.0-beta"})"});
  set("last_update_check", earlier);
  const test_support::LogCapture log("main");
  EXPECT_FALSE(check(server_.base_url()));
  EXPECT_EQ(last_check(), now_text());
  EXPECT_TRUE(log.has("Update check failed: invalid version '1.1.0-beta' or '1.0.0'"));
}

TEST_F(UpdateCheckTest, OffersAHigherVersionUnlessItWasDismissed) {
  server_.answer("/version",
                 {200, R"({"latest_version": "1.1", "download_url": "https://example.org/get"})"});
  const auto offer = check(server_.base_url());
  ASSERT_TRUE(offer);
  EXPECT_EQ(offer->version, "1.1");
  EXPECT_EQ(offer->download_url, "https://example.org/get");

  set("last_update_check", "2000-01-01T00:00:00");
  set("dismissed_version", "1.1");
  const test_support::LogCapture log("main");
  EXPECT_FALSE(check(server_.base_url()));
  EXPECT_TRUE(log.has("Update 1.1 was dismissed by user"));

  server_.answer("/version", {200, R"({"latest_version": "1.2"})"});
  set("last_update_check", "2000-01-01T00:00:00");
  const auto higher = check(server_.base_url());
  ASSERT_TRUE(higher);
  EXPECT_EQ(higher->version, "1.2");
  EXPECT_EQ(higher->download_url, "");  // no download_url: the banner shows, Download does nothing
}

TEST_F(UpdateCheckTest, ADownloadAddressThatIsNotHttpsIsDroppedAndLogged) {
  server_.answer("/version",
                 {200, R"({"latest_version": "2.0", "download_url": "file:///C:/setup.exe"})"});
  const test_support::LogCapture log("main");
  const auto offer = check(server_.base_url());
  ASSERT_TRUE(offer);
  EXPECT_EQ(offer->download_url, "");
  EXPECT_TRUE(log.has("Ignoring download_url that is not an https address: file:///C:/setup.exe"));
}

TEST(DownloadUrl, OnlyHttpsAddressesWithAHostAreAccepted) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"https://example.org/download", true},
      {"HTTPS://Example.org/x?y=1#z", true},
      {"https://sub.example.com:8443/a", true},
      {"http://example.org/download", false},
      {"javascript:alert(1)", false},
      {"file:///C:/Windows/System32/cmd.exe", false},
      {"C:\\setup.exe", false},
      {"https://", false},
      {"https:///path", false},
      {"https://exa mple.org", false},
      {"https://example.org\\..\\x", false},
      {"https://evil.example\n", false},
      {"", false},
  };
  for (const auto& [url, accepted] : cases) {
    SCOPED_TRACE(url);
    EXPECT_EQ(email_marketing::accepted_download_url(url), accepted ? url : "");
  }
}

TEST(VersionComparison, ComparesPieceByPieceWithTheShorterLower) {
  struct Case {
    const char* latest;
    const char* current;
    std::optional<int> order;
  };
  const std::vector<Case> cases = {
      {"1.0.0", "1.0.0", 0},
      {"1.0", "1.0.0", -1},  // up to date
      {"1.0.0.1", "1.0.0", 1},
      {"1.1", "1.0.0", 1},
      {"0.9.9", "1.0.0", -1},
      {"10.0", "9.9", 1},
      {"01.2", "1.2", 0},
      {"123456789012345678901234567890.1", "123456789012345678901234567890.0", 1},
      {"1.1.0-beta", "1.0.0", std::nullopt},
      {"1..2", "1.0.0", std::nullopt},
      {"", "1.0.0", std::nullopt},
      {"v1.2", "1.0.0", std::nullopt},
      {"1.2 ", "1.0.0", std::nullopt},
      {"-1", "1.0.0", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.latest) + " vs " + c.current);
    const auto order = compare_versions(c.latest, c.current);
    ASSERT_EQ(order.has_value(), c.order.has_value());
    if (order) {
      EXPECT_EQ((*order > 0) - (*order < 0), *c.order);
    }
  }
}

TEST(LastCheckTime, ReadsTheSettingsFormWithOrWithoutAFraction) {
  sim::VirtualClock clock;
  const auto now = clock.wall_now();
  const auto whole = std::chrono::floor<seconds>(now);
  const std::string text = utils::settings_datetime(whole - seconds(3600));
  EXPECT_NEAR(*email_marketing::seconds_since(text, whole), 3600.0, 1e-6);
  EXPECT_NEAR(*email_marketing::seconds_since(text + ".500000", whole), 3599.5, 1e-6);
  EXPECT_FALSE(email_marketing::seconds_since(text + "Z", whole));
  EXPECT_FALSE(email_marketing::seconds_since("2026-13-01T00:00:00", whole));
}

}  // namespace
