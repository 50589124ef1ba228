#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

struct HttpRequest {
  std::string method = "GET";  // "GET" or "POST"
  std::string url;             // http:// or https://
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Bounds the whole exchange, connecting included.
  std::chrono::milliseconds timeout{10000};
};

enum class HttpError {
  none,
  connection,  // no connection could be made, a time-out while connecting included
  timeout,     // connected, but the whole answer did not come within the time-out
  other,       // anything else (a malformed address, a protocol error)
};

struct HttpResponse {
  int status = 0;
  std::string body;  // the raw bytes
};

struct HttpOutcome {
  std::optional<HttpResponse> response;
  HttpError error = HttpError::none;
  std::string message;  // the transport's text for the error

  [[nodiscard]] explicit operator bool() const noexcept { return response.has_value(); }
};

// One HTTP exchange at a time per call; safe to call from several threads at once.
class HttpClient {
 public:
  virtual ~HttpClient() = default;
  [[nodiscard]] virtual HttpOutcome send(const HttpRequest& request) = 0;
};

}  // namespace platform
