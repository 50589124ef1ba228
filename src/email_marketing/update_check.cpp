#include "email_marketing/update_check.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <ctime>
#include <vector>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "utils/logging.h"

namespace email_marketing {
namespace {

std::shared_ptr<spdlog::logger> logger() { return utils::get_logger("main"); }

bool all_digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::vector<std::string_view>> version_pieces(std::string_view version) {
  std::vector<std::string_view> pieces;
  for (std::size_t begin = 0;;) {
    const std::size_t dot = version.find('.', begin);
    std::string_view piece = version.substr(begin, dot - begin);
    if (!all_digits(piece)) return std::nullopt;
    piece.remove_prefix(std::min(piece.find_first_not_of('0'), piece.size() - 1));
    pieces.push_back(piece);
    if (dot == std::string_view::npos) return pieces;
    begin = dot + 1;
  }
}

// Both without leading zeros, so the longer number is the larger.
int compare_numbers(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
long long days_from_civil(long long y, unsigned m, unsigned d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

bool read_number(std::string_view text, std::size_t at, std::size_t width, int& out) {
  if (at + width > text.size() || !all_digits(text.substr(at, width))) return false;
  std::from_chars(text.data() + at, text.data() + at + width, out);
  return true;
}

// Seconds since the epoch of a local date and time read as if it were UTC.
std::optional<double> naive_seconds(std::string_view text) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!read_number(text, 0, 4, year) || text.size() < 10 || text[4] != '-' || text[7] != '-' ||
      !read_number(text, 5, 2, month) || !read_number(text, 8, 2, day)) {
    return std::nullopt;
  }
  double fraction = 0;
  if (text.size() > 10) {
    if ((text[10] != 'T' && text[10] != ' ') || text.size() < 16 || text[13] != ':' ||
        !read_number(text, 11, 2, hour) || !read_number(text, 14, 2, minute)) {
      return std::nullopt;
    }
    std::size_t at = 16;
    if (text.size() > at) {
      if (text[at] != ':' || !read_number(text, at + 1, 2, second)) return std::nullopt;
      at += 3;
    }
    if (text.size() > at) {
      const std::string_view digits = text.substr(at + 1);
      if (text[at] != '.' || digits.size() > 6 || !all_digits(digits)) return std::nullopt;
      int value = 0;
      std::from_chars(digits.data(), digits.data() + digits.size(), value);
      fraction = value / std::pow(10.0, static_cast<double>(digits.size()));
    }
  }
  static constexpr int kMonthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (year < 1 || month < 1 || month > 12 || day < 1 || day > kMonthDays[month - 1] ||
      (month == 2 && day == 29 && !leap) || hour > 23 || minute > 59 || second > 59) {
    return std::nullopt;
  }
  const long long days =
      days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  return static_cast<double>(days * 86400 + hour * 3600 + minute * 60 + second) + fraction;
}

}  // namespace

std::optional<int> compare_versions(std::string_view a, std::string_view b) {
  const auto left = version_pieces(a);
  const auto right = version_pieces(b);
  if (!left || !right) return std::nullopt;
  const std::size_t common = std::min(left->size(), right->size());
  for (std::size_t i = 0; i < common; ++i) {
    if (const int order = compare_numbers((*left)[i], (*right)[i]); order != 0) return order;
  }
  if (left->size() == right->size()) return 0;
  return left->size() < right->size() ? -1 : 1;
}

std::optional<double> seconds_since(std::string_view stored,
                                    std::chrono::system_clock::time_point now) {
  const auto then = naive_seconds(stored);
  if (!then) return std::nullopt;
  const auto whole = std::chrono::floor<std::chrono::seconds>(now);
  const std::tm local = fmt::localtime(std::chrono::system_clock::to_time_t(whole));
  const auto now_text = fmt::format("{:%Y-%m-%dT%H:%M:%S}", local);
  const auto now_seconds = naive_seconds(now_text);
  if (!now_seconds) return std::nullopt;
  const double micros = std::chrono::duration<double>(now - whole).count();
  return *now_seconds + micros - *then;
}

std::string accepted_download_url(std::string_view url) {
  constexpr std::string_view kScheme = "https://";
  const bool https = url.size() > kScheme.size() &&
                     std::equal(kScheme.begin(), kScheme.end(), url.begin(), [](char a, char b) {
                       return a == std::tolower(static_cast<unsigned char>(b));
                     });
  const bool clean = std::none_of(url.begin(), url.end(), [](char c) {
    return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f || c == '\\';
  });
  const std::string_view rest = https ? url.substr(kScheme.size()) : std::string_view();
  const bool has_host = !rest.empty() && rest.front() != '/' && rest.front() != '?' &&
                        rest.front() != '#' && rest.front() != '@';
  if (https && clean && has_host) return std::string(url);
  if (!url.empty()) logger()->warn("Ignoring download_url that is not an https address: {}", url);
  return {};
}

std::optional<UpdateOffer> check_for_updates(BackendClient& client, utils::SettingsStore& settings,
                                             const std::string& version, platform::Clock& clock) {
  if (!client.enabled()) return std::nullopt;
  if (const auto last = settings.get_string("last_update_check")) {
    const auto elapsed = seconds_since(*last, clock.wall_now());
    if (elapsed && *elapsed < static_cast<double>(kUpdateCheckInterval.count())) {
      logger()->info("Update check skipped (last check {:.0f}s ago)", *elapsed);
      return std::nullopt;
    }
  }
  const VersionReply reply = client.get_version_info(version);
  if (!reply.object) {
    logger()->warn("Update check failed: {}", reply.error);
    return std::nullopt;
  }
  const nlohmann::json& info = *reply.object;
  const auto latest_field = info.find("latest_version");
  const auto url_field = info.find("download_url");
  const std::string checked_at = utils::settings_datetime(clock.wall_now());
  settings.update([&](utils::AppSettings& record) { record["last_update_check"] = checked_at; });

  if (latest_field != info.end() && !latest_field->is_string()) {
    logger()->warn("Update check failed: latest_version is not a text");
    return std::nullopt;
  }
  const std::string latest =
      latest_field == info.end() ? version : latest_field->get<std::string>();
  const auto order = compare_versions(latest, version);
  if (!order) {
    logger()->warn("Update check failed: invalid version '{}' or '{}'", latest, version);
    return std::nullopt;
  }
  if (*order <= 0) {
    logger()->info("App is up to date (current={}, latest={})", version, latest);
    return std::nullopt;
  }
  if (settings.get_string("dismissed_version") == latest) {
    logger()->info("Update {} was dismissed by user", latest);
    return std::nullopt;
  }
  logger()->info("Update available: {} (current: {})", latest, version);
  const std::string url =
      url_field != info.end() && url_field->is_string() ? url_field->get<std::string>() : "";
  return UpdateOffer{.version = latest, .download_url = accepted_download_url(url)};
}

}  // namespace email_marketing
