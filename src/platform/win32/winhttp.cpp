#include "platform/win32/winhttp.h"

#include <windows.h>

#include <winhttp.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "platform/win32/handles.h"
#include "platform/win32/wide.h"

namespace win32 {
namespace {

using platform::HttpError;
using platform::HttpOutcome;
using Clock = std::chrono::steady_clock;

// WSAETIMEDOUT: Wine's WinHTTP answers a receive time-out with the socket's own error.
constexpr DWORD kWinsockTimedOut = 10060;

struct InternetHandleTraits {
  using Handle = HINTERNET;
  static Handle empty() noexcept { return nullptr; }
  static bool valid(Handle h) noexcept { return h != nullptr; }
  static void close(Handle h) noexcept { ::WinHttpCloseHandle(h); }
};
using UniqueInternet = UniqueHandle<InternetHandleTraits>;

HttpOutcome failure(HttpError error, std::string message) {
  return {.response = std::nullopt, .error = error, .message = std::move(message)};
}

HttpOutcome last_error(const char* step, HttpError when_timed_out) {
  const DWORD code = ::GetLastError();
  const std::string message = std::string(step) + " failed with error " + std::to_string(code);
  switch (code) {
    case ERROR_WINHTTP_TIMEOUT:
    case kWinsockTimedOut:
      return failure(when_timed_out, message);
    case ERROR_WINHTTP_CANNOT_CONNECT:
    case ERROR_WINHTTP_CONNECTION_ERROR:
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
    case ERROR_WINHTTP_SECURE_FAILURE:
      return failure(HttpError::connection, message);
    default:
      return failure(HttpError::other, message);
  }
}

// Milliseconds left until `deadline`, at least 1 so WinHTTP never reads 0 as "no time-out".
int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::max<long long>(left.count(), 1));
}

}  // namespace

HttpOutcome WinHttp::send(const platform::HttpRequest& request) {
  const auto deadline = Clock::now() + request.timeout;
  const auto url = to_wide(request.url);
  const auto method = to_wide(request.method);
  if (!url || !method) return failure(HttpError::other, "the address is not valid UTF-8");

  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof(parts);
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!::WinHttpCrackUrl(url->c_str(), 0, 0, &parts)) {
    return failure(HttpError::other, "malformed address " + request.url);
  }
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
  path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;

  const UniqueInternet session(::WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                             WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) return last_error("WinHttpOpen", HttpError::other);
  const int timeout = remaining_ms(deadline);
  if (!::WinHttpSetTimeouts(session.get(), timeout, timeout, timeout, timeout)) {
    return last_error("WinHttpSetTimeouts", HttpError::other);
  }
  const UniqueInternet connection(::WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
  if (!connection) return last_error("WinHttpConnect", HttpError::connection);
  const UniqueInternet handle(::WinHttpOpenRequest(
      connection.get(), method->c_str(), path.c_str(), nullptr, WINHTTP_NO_REFERER,
      WINHTTP_DEFAULT_ACCEPT_TYPES, secure ? WINHTTP_FLAG_SECURE : 0));
  if (!handle) return last_error("WinHttpOpenRequest", HttpError::other);
  // Waiting for the answer's headers has a time-out of its own (90 s unless set).
  int response_timeout = remaining_ms(deadline);
  (void)::WinHttpSetOption(handle.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &response_timeout,
                           sizeof(response_timeout));
  DWORD no_redirects = WINHTTP_DISABLE_REDIRECTS;
  (void)::WinHttpSetOption(handle.get(), WINHTTP_OPTION_DISABLE_FEATURE, &no_redirects,
                           sizeof(no_redirects));

  std::string header_lines;
  for (const auto& [name, value] : request.headers) header_lines += name + ": " + value + "\r\n";
  if (!header_lines.empty()) {
    const auto wide_headers = to_wide(header_lines);
    if (!wide_headers) return failure(HttpError::other, "a header is not valid UTF-8");
    if (!::WinHttpAddRequestHeaders(handle.get(), wide_headers->c_str(),
                                    static_cast<DWORD>(wide_headers->size()),
                                    WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE)) {
      return last_error("WinHttpAddRequestHeaders", HttpError::other);
    }
  }

  const auto body_size = static_cast<DWORD>(request.body.size());
  void* body = body_size ? const_cast<char*>(request.body.data()) : WINHTTP_NO_REQUEST_DATA;
  if (!::WinHttpSendRequest(handle.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, body, body_size,
                            body_size, 0)) {
    return last_error("WinHttpSendRequest", HttpError::connection);
  }
  if (!::WinHttpReceiveResponse(handle.get(), nullptr)) {
    return last_error("WinHttpReceiveResponse", HttpError::timeout);
  }
  DWORD status = 0;
  DWORD status_size = sizeof(status);
  if (!::WinHttpQueryHeaders(handle.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &status_size,
                             WINHTTP_NO_HEADER_INDEX)) {
    return last_error("WinHttpQueryHeaders", HttpError::other);
  }

  std::string received;
  for (;;) {
    if (Clock::now() >= deadline) return failure(HttpError::timeout, "the answer took too long");
    int left = remaining_ms(deadline);
    (void)::WinHttpSetOption(handle.get(), WINHTTP_OPTION_RECEIVE_TIMEOUT, &left, sizeof(left));
    DWORD available = 0;
    if (!::WinHttpQueryDataAvailable(handle.get(), &available)) {
      return last_error("WinHttpQueryDataAvailable", HttpError::timeout);
    }
    if (available == 0) break;
    const std::size_t offset = received.size();
    received.resize(offset + available);
    DWORD read = 0;
    if (!::WinHttpReadData(handle.get(), received.data() + offset, available, &read)) {
      return last_error("WinHttpReadData", HttpError::timeout);
    }
    received.resize(offset + read);
  }
  return {.response = platform::HttpResponse{.status = static_cast<int>(status),
                                             .body = std::move(received)}};
}

}  // namespace win32
