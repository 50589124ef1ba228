#include "utils/maker_site.h"

#ifndef TORVANE_MAKER_HOST
#error "TORVANE_MAKER_HOST names the maker's web host; the build sets it (empty: none)"
#endif

namespace utils {
namespace {

std::string on_site(std::string_view path) {
  if (maker_host().empty()) return {};
  return "https://" + std::string(maker_host()) + std::string(path);
}

}  // namespace

std::string_view maker_host() { return TORVANE_MAKER_HOST; }

const std::string& maker_web_address() {
  static const std::string address(maker_host());
  return address;
}

const std::string& privacy_page_url() {
  static const std::string url = on_site("/privacy");
  return url;
}

const std::optional<std::string>& backend_url() {
  static const std::optional<std::string> url =
      maker_host().empty() ? std::nullopt : std::optional(on_site("/wp-json/trv/v1"));
  return url;
}

}  // namespace utils
