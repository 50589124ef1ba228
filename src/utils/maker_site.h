#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace utils {

// The maker's web site. Its host is the one build-time setting behind the footer's address, the
// online privacy page and the web backend; a build without it names no site and sends nothing.
[[nodiscard]] std::string_view maker_host();
// The address the footer shows; empty when the host is unset.
[[nodiscard]] const std::string& maker_web_address();
// The online privacy page, named when the policy file cannot be read; empty when the host is
// unset.
[[nodiscard]] const std::string& privacy_page_url();
// BACKEND_URL, the https base of every backend request; absent when the host is unset.
[[nodiscard]] const std::optional<std::string>& backend_url();

}  // namespace utils
