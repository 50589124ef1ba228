#include "platform/win32/winhttp.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "email_marketing/backend_client.h"

namespace {

using email_marketing::BackendClient;

// The stand-in backend that the test runner started on 127.0.0.1.
std::string server_address() {
  const char* address = std::getenv("TORVANE_TEST_BACKEND");
  return address ? address : "";
}

std::string base_url(const std::string& preset) {
  return server_address() + "/s/" + preset + "/wp-json/trv/v1";
}

const utils::HardwareSummary kSummary{.cpu = "Intel(R) Core(TM) i7 \xC2\xAE",
                                      .gpu = "NVIDIA GeForce RTX 3070",
                                      .ram_total_mb = 16384.0,
                                      .windows_version = "Windows 11",
                                      .windows_build = 22631};

class WinHttpTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(server_address().empty()) << "run through backend_test_server";
  }
  BackendClient client_for(const std::string& base) {
    return BackendClient(http_, {.base_url = base,
                                 .install_timeout = std::chrono::milliseconds(500),
                                 .version_timeout = std::chrono::milliseconds(500)});
  }

  win32::WinHttp http_;
};

TEST_F(WinHttpTest, SendsTheBodyBytesAndHeadersUnchanged) {
  const std::string body = email_marketing::install_body("id", "ja", kSummary, "1.0.0");
  const auto outcome =
      http_.send({.method = "POST",
                  .url = base_url("echo") + "/install",
                  .headers = {{"Content-Type", "application/json"}, {"User-Agent", "Torvane/2.0"}},
                  .body = body,
                  .timeout = std::chrono::seconds(5)});
  ASSERT_TRUE(outcome) << outcome.message;
  EXPECT_EQ(outcome.response->status, 200);
  const auto echo = nlohmann::json::parse(outcome.response->body);
  EXPECT_EQ(echo["method"], "POST");
  EXPECT_EQ(echo["body"], body);
  EXPECT_EQ(echo["headers"]["content-type"], "application/json");
  EXPECT_EQ(echo["headers"]["user-agent"], "Torvane/2.0");
}

TEST_F(WinHttpTest, RegistrationOutcomesMatchTheNativeClient) {
  const std::vector<std::pair<std::string, email_marketing::RegisterResult>> cases = {
      {base_url("created"), {true, "Installation registered"}},
      {base_url("ok_without_message"), {true, "success"}},
      {base_url("rate_limited"), {false, "rate_limited"}},
      {base_url("unavailable"), {false, "server_error_503"}},
      {base_url("not_json"), {false, "unknown_error"}},
      {base_url("hang"), {false, "timeout"}},
      // Nothing listens on port 1.
      {"http://127.0.0.1:1/wp-json/trv/v1", {false, "connection_error"}},
  };
  for (const auto& [base, expected] : cases) {
    SCOPED_TRACE(base);
    auto client = client_for(base);
    EXPECT_EQ(client.register_install("id", "en", kSummary, "1.0.0"), expected);
  }
}

TEST_F(WinHttpTest, VersionQueryReadsTheAnswer) {
  auto client = client_for(base_url("newer"));
  const auto reply = client.get_version_info("1.0.0");
  ASSERT_TRUE(reply.object) << reply.error;
  EXPECT_EQ((*reply.object)["latest_version"], "1.1");

  auto echo = client_for(base_url("echo"));
  const auto sent = echo.get_version_info("1.0.0");
  ASSERT_TRUE(sent.object) << sent.error;
  EXPECT_EQ((*sent.object)["method"], "GET");
  EXPECT_EQ((*sent.object)["headers"]["user-agent"], "Torvane/1.0.0");
}

}  // namespace
