#pragma once

#include <string>
#include <string_view>

namespace utils {

// The maker's web site. Its host is the one build-time setting behind the footer's address, the
// online privacy page and the web backend.
[[nodiscard]] std::string_view maker_host();
// The address the footer shows.
[[nodiscard]] const std::string& maker_web_address();
// The online privacy page, named when the policy file cannot be read.
[[nodiscard]] const std::string& privacy_page_url();
// The base of every backend request.
[[nodiscard]] const std::string& backend_url();

}  // namespace utils
