#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "platform/sim/state/file_rules.h"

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
  [[nodiscard]] std::optional<std::uint64_t> file_size(std::string_view path) override;
  [[nodiscard]] std::optional<std::string> final_path(std::string_view path) override;
  [[nodiscard]] std::optional<std::string> read_file(std::string_view path) override;
  [[nodiscard]] bool write_file(std::string_view path, std::string_view data) override;
  [[nodiscard]] bool remove_file(std::string_view path) override;
  [[nodiscard]] std::unique_ptr<platform::HeldFile> create_held_file(
      std::string_view dir, std::string_view prefix, std::string_view suffix,
      std::string_view data) override;

  // Folder operations under the folder permissions, with the rights of the program's user.
  [[nodiscard]] std::optional<std::vector<platform::DirEntry>> list_directory(
      std::string_view path) override;
  bool remove_tree(std::string_view path) override;
  [[nodiscard]] bool create_directories(std::string_view path) override;
  [[nodiscard]] bool remove_empty_directory(std::string_view path) override;
  [[nodiscard]] bool rename(std::string_view from, std::string_view to) override;

  [[nodiscard]] FileRules& rules() { return rules_; }
  // Whether the program's user is an administrator, for the folder permissions.
  void set_admin_test(std::function<bool()> admin_test);
  // Holds an existing file open, as another program would; absent when there is no such file.
  [[nodiscard]] std::unique_ptr<platform::HeldFile> hold(std::string_view path);
  // A junction at `link` to the folder `target`, both on the simulated drives.
  bool make_junction(std::string_view link, std::string_view target);

  // The operations with the reason of a failure, for the command emulators.
  [[nodiscard]] FileStatus remove(std::string_view path);
  [[nodiscard]] FileStatus write(std::string_view path, std::string_view data, bool append);
  // Creates the folder and its parents; true when it exists afterwards.
  bool make_directories(std::string_view path);

 private:
  [[nodiscard]] bool user_is_admin() const;
  bool remove_below(const std::filesystem::path& host, const std::string& windows_path, bool admin);

  std::filesystem::path root_;
  std::shared_ptr<HeldFiles> held_;
  FileRules rules_;
  std::function<bool()> admin_test_;  // set once, before the machine is shared
};

// "C:\a\..\b\" as "C:\b": an absolute Windows path with "." and ".." resolved, or empty when
// `path` is none.
[[nodiscard]] std::string normalise_windows_path(std::string_view path);

}  // namespace sim
