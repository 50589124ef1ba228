#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace test_support {

// A stand-in for the maker's web backend on 127.0.0.1, on a port of its own. Each endpoint
// ("/install", "/version") gives the answer set for it; a path that starts "/s/{preset}" takes a
// preset answer instead, so a client in another process (the Windows tests under Wine) can
// pick one by address.
class BackendServer {
 public:
  struct Answer {
    int status = 200;
    std::string body = "{}";
    bool hang = false;  // never answers, until the server stops
  };
  struct Received {
    std::string method;
    std::string path;
    std::multimap<std::string, std::string> headers;  // names in lower case
    std::string body;
  };

  BackendServer();
  ~BackendServer();
  BackendServer(const BackendServer&) = delete;
  BackendServer& operator=(const BackendServer&) = delete;

  [[nodiscard]] int port() const noexcept { return port_; }
  // "http://127.0.0.1:{port}/wp-json/trv/v1", or with "/s/{preset}" in front of the namespace.
  [[nodiscard]] std::string base_url(const std::string& preset = {}) const;
  void answer(const std::string& endpoint, Answer answer);
  [[nodiscard]] std::vector<Received> received() const;

  // The presets: "echo" answers 200 with {"method", "headers", "body"} of the request; the
  // others are in the .cpp.
  [[nodiscard]] static std::vector<std::string> preset_names();

 private:
  Answer answer_for(const std::string& path, const Received& request) const;

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex lock_;  // guards answers_, received_ and stopping_
  std::condition_variable released_;
  std::map<std::string, Answer> answers_;
  std::vector<Received> received_;
  bool stopping_ = false;
};

}  // namespace test_support
