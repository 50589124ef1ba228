#include <gtest/gtest.h>

#include "email_marketing/backend_client.h"
#include "platform/host/curl_http.h"
#include "test_support/backend_server.h"

namespace {

TEST(ReleaseClient, RefusesAPlainHttpBaseEvenOnLoopback) {
  test_support::BackendServer server;
  host::CurlHttp http;
  email_marketing::BackendClient client(http, {.base_url = server.base_url("created")});
  EXPECT_FALSE(client.enabled());
  EXPECT_FALSE(client.register_install("id", "en", {}, "1.0.0").first);
  EXPECT_FALSE(client.get_version_info("1.0.0").object);
  EXPECT_TRUE(server.received().empty());
}

}  // namespace
