#include "test_support/backend_server.h"

#include <algorithm>
#include <cctype>
#include <chrono>

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace test_support {
namespace {

constexpr const char* kNamespace = "/wp-json/trv/v1";

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

const std::map<std::string, BackendServer::Answer>& presets() {
  static const std::map<std::string, BackendServer::Answer> table = {
      {"created", {201, R"({"message": "Installation registered"})"}},
      {"ok_without_message", {200, R"({"id": 7})"}},
      {"rate_limited", {429, R"({"message": "slow down"})"}},
      {"unavailable", {503, "Service Unavailable"}},
      {"not_json", {200, "<html>maintenance</html>"}},
      {"newer", {200, R"({"latest_version": "1.1", "download_url": "https://example.org/dl"})"}},
      {"hang", {200, "{}", true}},
  };
  return table;
}

}  // namespace

BackendServer::BackendServer() : server_(std::make_unique<httplib::Server>()) {
  const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
    Received received{request.method, request.path, {}, request.body};
    for (const auto& [name, value] : request.headers) {
      received.headers.emplace(lower(name), value);
    }
    {
      std::lock_guard guard(lock_);
      received_.push_back(received);
    }
    const Answer answer = answer_for(request.path, received);
    if (answer.hang) {
      std::unique_lock guard(lock_);
      released_.wait(guard, [this] { return stopping_; });
      return;
    }
    response.status = answer.status;
    response.set_content(answer.body, "application/json");
  };
  server_->Get(".*", handler);
  server_->Post(".*", handler);
  port_ = server_->bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

BackendServer::~BackendServer() {
  {
    std::lock_guard guard(lock_);
    stopping_ = true;
  }
  released_.notify_all();
  server_->stop();
  thread_.join();
}

std::string BackendServer::base_url(const std::string& preset) const {
  const std::string prefix = preset.empty() ? "" : "/s/" + preset;
  return "http://127.0.0.1:" + std::to_string(port_) + prefix + kNamespace;
}

void BackendServer::answer(const std::string& endpoint, Answer answer) {
  std::lock_guard guard(lock_);
  answers_[endpoint] = std::move(answer);
}

std::vector<BackendServer::Received> BackendServer::received() const {
  std::lock_guard guard(lock_);
  return received_;
}

std::vector<std::string> BackendServer::preset_names() {
  std::vector<std::string> names{"echo"};
  for (const auto& [name, answer] : presets()) names.push_back(name);
  return names;
}

BackendServer::Answer BackendServer::answer_for(const std::string& path,
                                                const Received& request) const {
  if (path.starts_with("/s/")) {
    const std::string preset = path.substr(3, path.find('/', 3) - 3);
    if (preset == "echo") {
      nlohmann::json headers = nlohmann::json::object();
      for (const auto& [name, value] : request.headers) headers[name] = value;
      return {
          200,
          nlohmann::json{{"method", request.method}, {"headers", headers}, {"body", request.body}}
              .dump()};
    }
    const auto it = presets().find(preset);
    return it == presets().end() ? Answer{404, "unknown preset"} : it->second;
  }
  const std::string endpoint =
      path.starts_with(kNamespace) ? path.substr(std::string(kNamespace).size()) : path;
  std::lock_guard guard(lock_);
  const auto it = answers_.find(endpoint);
  return it == answers_.end() ? Answer{404, "{}"} : it->second;
}

}  // namespace test_support
