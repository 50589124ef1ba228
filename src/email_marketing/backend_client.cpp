#include "email_marketing/backend_client.h"

#include <exception>
#include <string_view>

#include "utils/json_io.h"
#include "utils/logging.h"

namespace email_marketing {
namespace {

bool usable_base(std::string_view base) {
  if (base.starts_with("https://") && base.size() > 8) return true;
#ifdef TORVANE_BACKEND_LOOPBACK
  // The tests' plain-HTTP server; no release build compiles this in.
  return base.starts_with("http://127.0.0.1:");
#else
  return false;
#endif
}

}  // namespace

std::string install_body(const std::string& hardware_id, const std::string& language,
                         const utils::HardwareSummary& hardware_info,
                         const std::string& app_version) {
  nlohmann::ordered_json payload = nlohmann::ordered_json::object();
  payload["hardware_id"] = hardware_id;
  payload["language"] = language;
  payload["hardware_info"] = utils::to_json(hardware_info);
  payload["app_version"] = app_version;
  return utils::dump_json_line(payload);
}

BackendClient::BackendClient(platform::HttpClient& http, BackendOptions options)
    : http_(http), options_(std::move(options)), logger_(utils::get_logger("email_marketing")) {
  if (options_.base_url && usable_base(*options_.base_url)) {
    base_url_ = options_.base_url;
  } else if (options_.base_url) {
    logger_->warn("Backend address refused (https only): {}", *options_.base_url);
  }
}

bool BackendClient::enabled() {
  if (base_url_) return true;
  std::call_once(disabled_logged_, [this] {
    logger_->info(
        "No web backend host in this build: no installation registration and no "
        "update check are sent");
  });
  return false;
}

RegisterResult BackendClient::register_install(const std::string& hardware_id,
                                               const std::string& language,
                                               const utils::HardwareSummary& hardware_info,
                                               const std::string& app_version) {
  if (!enabled()) return {false, "no_backend"};
  try {
    std::call_once(session_made_, [this] {
      session_headers_ = {{"Content-Type", "application/json"},
                          {"User-Agent", std::string(kSessionUserAgent)}};
    });
    const platform::HttpOutcome outcome = http_.send({
        .method = "POST",
        .url = *base_url_ + "/install",
        .headers = session_headers_,
        .body = install_body(hardware_id, language, hardware_info, app_version),
        .timeout = options_.install_timeout,
    });
    if (!outcome) {
      switch (outcome.error) {
        case platform::HttpError::connection:
          logger_->warn("Install registration: connection error");
          return {false, "connection_error"};
        case platform::HttpError::timeout:
          logger_->warn("Install registration: timeout");
          return {false, "timeout"};
        default:
          logger_->error("Install registration: unexpected error: {}", outcome.message);
          return {false, "unknown_error"};
      }
    }
    const int status = outcome.response->status;
    if (status == 200 || status == 201) {
      const auto body = nlohmann::json::parse(outcome.response->body, nullptr, false);
      if (!body.is_object()) {
        logger_->error("Install registration: unexpected error: the answer is not a JSON object");
        return {false, "unknown_error"};
      }
      const auto message = body.find("message");
      if (message == body.end()) return {true, "success"};
      return {true, message->is_string() ? message->get<std::string>() : message->dump()};
    }
    if (status == 429) return {false, "rate_limited"};
    return {false, "server_error_" + std::to_string(status)};
  } catch (const std::exception& e) {
    logger_->error("Install registration: unexpected error: {}", e.what());
    return {false, "unknown_error"};
  }
}

VersionReply BackendClient::get_version_info(const std::string& version) {
  if (!enabled()) return {std::nullopt, "no backend host in this build"};
  const platform::HttpOutcome outcome = http_.send({
      .method = "GET",
      .url = *base_url_ + "/version",
      .headers = {{"User-Agent", "Torvane/" + version}},
      .body = {},
      .timeout = options_.version_timeout,
  });
  if (!outcome) {
    const char* kind = outcome.error == platform::HttpError::timeout      ? "timed out"
                       : outcome.error == platform::HttpError::connection ? "no connection"
                                                                          : "request failed";
    return {std::nullopt, std::string(kind) + ": " + outcome.message};
  }
  const int status = outcome.response->status;
  if (status < 200 || status >= 300) return {std::nullopt, "HTTP status " + std::to_string(status)};
  auto body = nlohmann::json::parse(outcome.response->body, nullptr, false);
  if (body.is_discarded()) return {std::nullopt, "the answer is not JSON"};
  if (!body.is_object()) return {std::nullopt, "the answer is not a JSON object"};
  return {std::move(body), {}};
}

}  // namespace email_marketing
