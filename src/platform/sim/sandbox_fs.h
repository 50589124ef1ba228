#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace sim {

// Host paths of the files that are held; shared with the holders, which may outlive the
// machine.
class HeldFiles {
 public:
  void hold(const std::filesystem::path& host);
  void release(const std::filesystem::path& host);
  [[nodiscard]] bool is_held(const std::filesystem::path& host) const;

 private:
  mutable std::mutex mutex_;  // guards held_
  std::set<std::string> held_;
};

enum class FileStatus {
  ok,
  not_found,
  held,  // held open by another process that shares no write or delete access
  failed,
};

// The drives of the simulated PC as folders of a sandbox directory ("C:\x" is
// "{sandbox}/C/x"). A Windows path component that does not exist with its exact case is
// matched case-insensitively against what is on disk.
class SandboxFs final : public platform::FileSystem {
 public:
  explicit SandboxFs(std::filesystem::path root);

  [[nodiscard]] const std::filesystem::path& root() const { return root_; }
  // Empty for anything but an absolute drive path ("C:\...", "\\?\C:\...").
  [[nodiscard]] std::filesystem::path host_path(std::string_view windows_path) const;

  [[nodiscard]] bool is_file(std::string_view path) override;
  [[nodiscard]] bool is_directory(std::string_view path) override;
  [[nodiscard]] std::optional<std::string> read_file(std::string_view path) override;
  [[nodiscard]] bool write_file(std::string_view path, std::string_view data) override;
  [[nodiscard]] bool remove_file(std::string_view path) override;
  [[nodiscard]] std::unique_ptr<platform::HeldFile> create_held_file(
      std::string_view dir, std::string_view prefix, std::string_view suffix,
      std::string_view data) override;

  // The operations with the reason of a failure, for the command emulators.
  [[nodiscard]] FileStatus remove(std::string_view path);
  [[nodiscard]] FileStatus write(std::string_view path, std::string_view data, bool append);
  // Creates the folder and its parents; true when it exists afterwards.
  bool make_directories(std::string_view path);

 private:
  std::filesystem::path root_;
  std::shared_ptr<HeldFiles> held_;
};

// "C:\a\..\b\" as "C:\b": an absolute Windows path with "." and ".." resolved, or empty when
// `path` is none.
[[nodiscard]] std::string normalise_windows_path(std::string_view path);

}  // namespace sim
