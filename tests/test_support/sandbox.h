#pragma once

#include <filesystem>
#include <random>
#include <string>

namespace test_support {

// A fresh directory under the system's temporary folder, removed with everything in it.
class Sandbox {
 public:
  Sandbox() {
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() /
            ("torvane-test-" + std::to_string(random()) + std::to_string(random()));
    std::filesystem::create_directories(path_);
  }
  ~Sandbox() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace test_support
