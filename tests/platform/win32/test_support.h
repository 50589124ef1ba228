#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace win32::testing {

// A fresh folder under the user's temporary folder, removed with what it holds.
class ScratchDir {
 public:
  ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  ~ScratchDir();

  [[nodiscard]] const std::string& path() const { return path_; }
  [[nodiscard]] std::string file(std::string_view name) const;
  // Names of the entries, without "." and "..".
  [[nodiscard]] std::vector<std::string> entries() const;

 private:
  std::string path_;
};

// Process ids of the live processes whose image is `image` ("ping.exe").
[[nodiscard]] std::vector<std::uint32_t> processes_named(std::wstring_view image);
// Process ids of the live children of this process whose image is `image` ("ping.exe").
[[nodiscard]] std::vector<std::uint32_t> children_named(std::wstring_view image);

}  // namespace win32::testing
