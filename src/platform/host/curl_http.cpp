#include "platform/host/curl_http.h"

#include <memory>
#include <mutex>
#include <string>

#include <curl/curl.h>

namespace host {
namespace {

struct EasyDeleter {
  void operator()(CURL* easy) const noexcept { curl_easy_cleanup(easy); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const noexcept { curl_slist_free_all(list); }
};

std::size_t append_body(char* data, std::size_t size, std::size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

platform::HttpOutcome failure(platform::HttpError error, std::string message) {
  return {.response = std::nullopt, .error = error, .message = std::move(message)};
}

}  // namespace

CurlHttp::CurlHttp() {
  static std::once_flag initialised;
  std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

platform::HttpOutcome CurlHttp::send(const platform::HttpRequest& request) {
  const std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) return failure(platform::HttpError::other, "curl_easy_init failed");
  CURL* e = easy.get();
  curl_slist* raw_headers = nullptr;
  for (const auto& [name, value] : request.headers) {
    raw_headers = curl_slist_append(raw_headers, (name + ": " + value).c_str());
  }
  // No "Expect: 100-continue" round trip before a body.
  raw_headers = curl_slist_append(raw_headers, "Expect:");
  const std::unique_ptr<curl_slist, ListDeleter> headers(raw_headers);

  std::string body;
  const long timeout_ms = static_cast<long>(request.timeout.count());
  curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, timeout_ms);
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, timeout_ms);
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &append_body);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &body);
  if (request.method == "POST") {
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  } else if (request.method != "GET") {
    return failure(platform::HttpError::other, "unsupported method " + request.method);
  }

  const CURLcode code = curl_easy_perform(e);
  if (code != CURLE_OK) {
    const std::string message = curl_easy_strerror(code);
    curl_off_t connected = 0;
    curl_easy_getinfo(e, CURLINFO_CONNECT_TIME_T, &connected);
    switch (code) {
      case CURLE_COULDNT_RESOLVE_HOST:
      case CURLE_COULDNT_RESOLVE_PROXY:
      case CURLE_COULDNT_CONNECT:
      case CURLE_SSL_CONNECT_ERROR:
        return failure(platform::HttpError::connection, message);
      case CURLE_OPERATION_TIMEDOUT:
        return failure(
            connected > 0 ? platform::HttpError::timeout : platform::HttpError::connection,
            message);
      default:
        return failure(platform::HttpError::other, message);
    }
  }
  long status = 0;
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
  return {.response =
              platform::HttpResponse{.status = static_cast<int>(status), .body = std::move(body)}};
}

}  // namespace host
