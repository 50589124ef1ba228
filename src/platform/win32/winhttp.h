#pragma once

#include "platform/http.h"

namespace win32 {

// HTTP and HTTPS through WinHTTP, with the system's proxy setting and certificate store.
// Redirects are not followed: a 3xx answer is handed back as it is.
class WinHttp final : public platform::HttpClient {
 public:
  [[nodiscard]] platform::HttpOutcome send(const platform::HttpRequest& request) override;
};

}  // namespace win32
