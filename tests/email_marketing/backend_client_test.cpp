#include "email_marketing/backend_client.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "email_marketing/registration.h"
#include "platform/host/curl_http.h"
#include "test_support/backend_server.h"
#include "test_support/log_capture.h"
#include "test_support/sandbox.h"
#include "utils/json_io.h"

namespace {

using email_marketing::BackendClient;
using email_marketing::BackendOptions;
using test_support::BackendServer;

const utils::HardwareSummary kSummary{.cpu = "Intel(R) Core(TM) i7 \xC2\xAE",
                                      .gpu = "NVIDIA GeForce RTX 3070",
                                      .ram_total_mb = 16384.0,
                                      .windows_version = "Windows 11 23H2",
                                      .windows_build = 22631};

constexpr std::chrono::milliseconds kShortTimeout{300};

// A port on 127.0.0.1 where nothing listens: a server that has stopped.
int closed_port() {
  const BackendServer server;
  return server.port();
}

class BackendClientTest : public testing::Test {
 protected:
  BackendClient client_for(std::optional<std::string> base) {
    return BackendClient(http_, {.base_url = std::move(base),
                                 .install_timeout = kShortTimeout,
                                 .version_timeout = kShortTimeout});
  }

  host::CurlHttp http_;
  BackendServer server_;
};

TEST_F(BackendClientTest, RegistrationSendsTheExactBodyAndSessionHeaders) {
  server_.answer("/install", {201, R"({"message": "welcome"})"});
  auto client = client_for(server_.base_url());
  const auto result = client.register_install(std::string(64, 'a'), "de", kSummary, "1.0.0");
  EXPECT_EQ(result, (email_marketing::RegisterResult{true, "welcome"}));

  const auto received = server_.received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].method, "POST");
  EXPECT_EQ(received[0].path, "/wp-json/trv/v1/install");
  EXPECT_EQ(received[0].body,
            R"({"hardware_id": ")" + std::string(64, 'a') +
                R"(", "language": "de", "hardware_info": {"cpu": "Intel(R) Core(TM) i7 \u00ae", )"
                R"("gpu": "NVIDIA GeForce RTX 3070", "ram_total_mb": 16384.0, )"
                R"("windows_version": "Windows 11 23H2", "windows_build": 22631}, )"
                R"("app_version": "1.0.0"})");
  const auto& headers = received[0].headers;
  ASSERT_EQ(headers.count("content-type"), 1u);
  EXPECT_EQ(headers.find("content-type")->second, "application/json");
  ASSERT_EQ(headers.count("user-agent"), 1u);
  EXPECT_EQ(headers.find("user-agent")->second, "Torvane/2.0");
}

TEST_F(BackendClientTest, RegistrationOutcomesFollowTheAnswer) {
  struct Case {
    std::string base;
    email_marketing::RegisterResult expected;
    std::string logged;
  };
  const std::string closed = "http://127.0.0.1:" + std::to_string(closed_port());
  const std::vector<Case> cases = {
      {server_.base_url("created"), {true, "Installation registered"}, ""},
      {server_.base_url("ok_without_message"), {true, "success"}, ""},
      {server_.base_url("rate_limited"), {false, "rate_limited"}, ""},
      {server_.base_url("unavailable"), {false, "server_error_503"}, ""},
      {server_.base_url("not_json"),
       {false, "unknown_error"},
       "Install registration: unexpected error: the answer is not a JSON object"},
      {closed, {false, "connection_error"}, "Install registration: connection error"},
      {server_.base_url("hang"), {false, "timeout"}, "Install registration: timeout"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base);
    const test_support::LogCapture log("email_marketing");
    auto client = client_for(c.base);
    EXPECT_EQ(client.register_install("id", "en", kSummary, "1.0.0"), c.expected);
    if (!c.logged.empty()) {
      EXPECT_TRUE(log.has(c.logged));
    }
  }
}

TEST_F(BackendClientTest, VersionQueryCarriesTheRunningVersionAsUserAgent) {
  server_.answer("/version", {200, R"({"latest_version": "1.0.0"})"});
  auto client = client_for(server_.base_url());
  const auto reply = client.get_version_info("1.0.0");
  ASSERT_TRUE(reply.object) << reply.error;
  const auto received = server_.received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].method, "GET");
  EXPECT_EQ(received[0].path, "/wp-json/trv/v1/version");
  EXPECT_EQ(received[0].headers.find("user-agent")->second, "Torvane/1.0.0");
}

TEST_F(BackendClientTest, WithoutABackendHostNothingIsSentAndThatIsLoggedOnce) {
  const test_support::LogCapture log("email_marketing");
  auto client = client_for(std::nullopt);
  EXPECT_FALSE(client.register_install("id", "en", kSummary, "1.0.0").first);
  EXPECT_FALSE(client.get_version_info("1.0.0").object);
  EXPECT_FALSE(client.enabled());
  EXPECT_TRUE(server_.received().empty());
  const auto lines = log.lines();
  EXPECT_EQ(
      std::count_if(lines.begin(), lines.end(),
                    [](const std::string& l) { return l.starts_with("No web backend host"); }),
      1);
}

// Records what would be sent, without a network.
class RecordingHttp final : public platform::HttpClient {
 public:
  platform::HttpOutcome send(const platform::HttpRequest& request) override {
    requests.push_back(request);
    return {.response = platform::HttpResponse{200, R"({"message": "ok"})"}};
  }
  std::vector<platform::HttpRequest> requests;
};

TEST(BackendClientTimeouts, RegistrationWaitsFifteenSecondsAndTheVersionQueryTen) {
  RecordingHttp http;
  BackendClient client(http, {.base_url = "https://backend.test/wp-json/trv/v1"});
  (void)client.register_install("id", "en", kSummary, "1.0.0");
  (void)client.get_version_info("1.0.0");
  ASSERT_EQ(http.requests.size(), 2u);
  EXPECT_EQ(http.requests[0].url, "https://backend.test/wp-json/trv/v1/install");
  EXPECT_EQ(http.requests[0].timeout, std::chrono::seconds(15));
  EXPECT_EQ(http.requests[1].url, "https://backend.test/wp-json/trv/v1/version");
  EXPECT_EQ(http.requests[1].timeout, std::chrono::seconds(10));
}

// The registration thread's body across starts: each start is a new client on the same file.
class RegistrationTest : public BackendClientTest {
 protected:
  bool start_once(int* summaries_made = nullptr) {
    utils::SettingsStore settings(file_, utils::read_json_file(file_).value);
    auto client = client_for(server_.base_url());
    email_marketing::register_installation(client, settings,
                                           {.hardware_id = [] { return std::string("id"); },
                                            .hardware_summary =
                                                [summaries_made](std::string*) {
                                                  if (summaries_made) ++*summaries_made;
                                                  return std::optional(kSummary);
                                                },
                                            .language = "en",
                                            .app_version = "1.0.0"});
    return settings.get_bool("installation_registered") == true;
  }

  test_support::Sandbox sandbox_;
  std::filesystem::path file_ = sandbox_.path() / "app_settings.json";
};

TEST_F(RegistrationTest, AFailureIsRetriedAtTheNextStartOnlyUntilOneSucceeds) {
  const test_support::LogCapture log("main");
  server_.answer("/install", {429, "{}"});
  EXPECT_FALSE(start_once());
  EXPECT_EQ(server_.received().size(), 1u);  // no retry within the run
  EXPECT_TRUE(log.has("Installation registration failed: rate_limited"));

  server_.answer("/install", {201, R"({"message": "stored"})"});
  EXPECT_TRUE(start_once());
  EXPECT_TRUE(log.has("Installation registered: stored"));
  EXPECT_EQ(server_.received().size(), 2u);

  int summaries = 0;
  EXPECT_TRUE(start_once(&summaries));
  EXPECT_EQ(server_.received().size(), 2u);
  EXPECT_EQ(summaries, 0);  // nor is the hardware read again
}

TEST_F(RegistrationTest, AFailedHardwareSummaryEndsTheAttemptQuietly) {
  const test_support::LogCapture log("main");
  utils::SettingsStore settings(file_, utils::AppSettings::object());
  auto client = client_for(server_.base_url());
  email_marketing::register_installation(
      client, settings,
      {.hardware_id = [] { return std::string("id"); },
       .hardware_summary =
           [](std::string* error) {
             *error = "nvidia-smi could not be started: access denied";
             return std::optional<utils::HardwareSummary>();
           },
       .language = "en",
       .app_version = "1.0.0"});
  EXPECT_TRUE(server_.received().empty());
  EXPECT_TRUE(
      log.has("Installation registration failed (non-critical): nvidia-smi could not be "
              "started: access denied"));
}

}  // namespace
