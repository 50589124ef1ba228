#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "email_marketing/backend_client.h"
#include "platform/clock.h"
#include "utils/app_settings_io.h"

namespace email_marketing {

// A successful version query is trusted for this long.
inline constexpr std::chrono::seconds kUpdateCheckInterval{86400};

// Compares two versions of decimal numbers joined by "." piece by piece; when one is the
// beginning of the other, the shorter is lower. Negative, zero or positive as `a` is lower,
// equal or higher; absent when either is not such a version.
[[nodiscard]] std::optional<int> compare_versions(std::string_view a, std::string_view b);

// Seconds from the local date and time `stored` (as the settings keep it, a fraction of up to
// six digits allowed) to `now`, negative when `stored` lies ahead; absent when `stored` does not
// read as a date and time.
[[nodiscard]] std::optional<double> seconds_since(std::string_view stored,
                                                  std::chrono::system_clock::time_point now);

// `url` when it is an https address, else "" (and the refusal is logged).
[[nodiscard]] std::string accepted_download_url(std::string_view url);

// What the banner shows.
struct UpdateOffer {
  std::string version;
  std::string download_url;  // "" when the answer had none, or none that is https
};

// check_for_updates' decision: asks the backend at most once per kUpdateCheckInterval, keeps
// the time of every successful query in `last_update_check` before comparing, and answers the
// offer for a higher version that the user has not dismissed. Every failure is logged and
// answers absent.
[[nodiscard]] std::optional<UpdateOffer> check_for_updates(BackendClient& client,
                                                           utils::SettingsStore& settings,
                                                           const std::string& version,
                                                           platform::Clock& clock);

}  // namespace email_marketing
