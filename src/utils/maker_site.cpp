#include "utils/maker_site.h"

#ifndef TORVANE_MAKER_HOST
#error "TORVANE_MAKER_HOST names the maker's web host; the build sets it"
#endif

namespace utils {

std::string_view maker_host() { return TORVANE_MAKER_HOST; }

const std::string& maker_web_address() {
  static const std::string address(maker_host());
  return address;
}

const std::string& privacy_page_url() {
  static const std::string url = "https://" + std::string(maker_host()) + "/privacy";
  return url;
}

const std::string& backend_url() {
  static const std::string url = "https://" + std::string(maker_host()) + "/wp-json/trv/v1";
  return url;
}

}  // namespace utils
