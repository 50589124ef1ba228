#pragma once

#include "platform/http.h"

namespace host {

// HTTP and HTTPS through libcurl, certificates checked against the system's store. Redirects
// are not followed: a 3xx answer is handed back as it is.
class CurlHttp final : public platform::HttpClient {
 public:
  CurlHttp();
  [[nodiscard]] platform::HttpOutcome send(const platform::HttpRequest& request) override;
};

}  // namespace host
