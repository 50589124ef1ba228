#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include <spdlog/logger.h>
#include <nlohmann/json.hpp>

#include "platform/http.h"
#include "utils/hardware_info.h"

namespace email_marketing {

// The registration's time-out; the version query has its own.
inline constexpr std::chrono::seconds TIMEOUT{15};
inline constexpr std::chrono::seconds VERSION_TIMEOUT{10};
// The fixed user agent of the shared session; not taken from the running version.
inline constexpr std::string_view kSessionUserAgent = "Torvane/2.0";

struct BackendOptions {
  // BACKEND_URL: the https base of the backend; absent when the build names no backend host.
  std::optional<std::string> base_url;
  std::chrono::milliseconds install_timeout = TIMEOUT;
  std::chrono::milliseconds version_timeout = VERSION_TIMEOUT;
};

// The outcome of one registration request: (success, message).
using RegisterResult = std::pair<bool, std::string>;

// The answer of "/version": its JSON object, or why there is none.
struct VersionReply {
  std::optional<nlohmann::json> object;
  std::string error;
};

// The InstallPayload as it is posted: one JSON line, keys in the payload's order.
[[nodiscard]] std::string install_body(const std::string& hardware_id, const std::string& language,
                                       const utils::HardwareSummary& hardware_info,
                                       const std::string& app_version);

// All traffic with the maker's web backend. Without a usable base address it sends nothing
// and says so once in the log. Only https bases are used; the test build alone also takes a
// plain-HTTP base on 127.0.0.1.
class BackendClient {
 public:
  BackendClient(platform::HttpClient& http, BackendOptions options);

  // False when nothing can be sent (no usable base address); logs that once per client.
  [[nodiscard]] bool enabled();

  // POST {BACKEND_URL}/install on the shared session. Never throws.
  [[nodiscard]] RegisterResult register_install(const std::string& hardware_id,
                                                const std::string& language,
                                                const utils::HardwareSummary& hardware_info,
                                                const std::string& app_version);

  // GET {BACKEND_URL}/version with the user agent "Torvane/{version}". Never throws.
  [[nodiscard]] VersionReply get_version_info(const std::string& version);

 private:
  platform::HttpClient& http_;
  std::optional<std::string> base_url_;
  BackendOptions options_;
  std::shared_ptr<spdlog::logger> logger_;
  std::once_flag disabled_logged_;
  // The shared session's fixed headers, made on first use.
  std::once_flag session_made_;
  std::vector<std::pair<std::string, std::string>> session_headers_;
};

}  // namespace email_marketing
