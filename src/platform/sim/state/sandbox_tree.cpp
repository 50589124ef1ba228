// Folder listing, creation and removal of folders and whole trees, renames, held files and
// junctions of the sandbox.
#include <system_error>
#include <utility>

#include "platform/sim/state/sandbox_fs.h"

namespace sim {
namespace fs = std::filesystem;
namespace {

using platform::DirEntry;
using platform::EntryKind;

class ExistingHeldFile final : public platform::HeldFile {
 public:
  ExistingHeldFile(std::string path, fs::path host, std::shared_ptr<HeldFiles> held)
      : path_(std::move(path)), host_(std::move(host)), held_(std::move(held)) {
    held_->hold(host_);
  }
  ~ExistingHeldFile() override { held_->release(host_); }
  ExistingHeldFile(const ExistingHeldFile&) = delete;
  ExistingHeldFile& operator=(const ExistingHeldFile&) = delete;

  [[nodiscard]] const std::string& path() const override { return path_; }

 private:
  std::string path_;
  fs::path host_;
  std::shared_ptr<HeldFiles> held_;
};

EntryKind kind_of(const fs::file_status& status) {
  if (fs::is_symlink(status)) return EntryKind::link;
  if (fs::is_directory(status)) return EntryKind::directory;
  return EntryKind::file;
}

std::string child_path(const std::string& windows_dir, const std::string& name) {
  return windows_dir.ends_with('\\') ? windows_dir + name : windows_dir + "\\" + name;
}

}  // namespace

void SandboxFs::set_admin_test(std::function<bool()> admin_test) {
  admin_test_ = std::move(admin_test);
}

bool SandboxFs::user_is_admin() const { return !admin_test_ || admin_test_(); }

std::optional<std::vector<DirEntry>> SandboxFs::list_directory(std::string_view path) {
  const std::string windows_path = normalise_windows_path(path);
  const fs::path host = host_path(windows_path);
  std::error_code ec;
  if (host.empty() || !fs::is_directory(host, ec)) return std::nullopt;
  if (!rules_.may_list(windows_path, user_is_admin())) return std::nullopt;
  std::vector<DirEntry> entries;
  for (fs::directory_iterator it(host, ec), end; !ec && it != end; it.increment(ec)) {
    entries.push_back({it->path().filename().string(), kind_of(it->symlink_status(ec))});
  }
  if (ec) return std::nullopt;
  return entries;
}

bool SandboxFs::remove_below(const fs::path& host, const std::string& windows_path, bool admin) {
  std::vector<fs::directory_entry> entries;
  std::error_code ec;
  for (fs::directory_iterator it(host, ec), end; !ec && it != end; it.increment(ec)) {
    entries.push_back(*it);
  }
  if (ec || !rules_.may_list(windows_path, admin)) return false;
  bool all = true;
  for (const auto& entry : entries) {
    const std::string child = child_path(windows_path, entry.path().filename().string());
    const auto status = entry.symlink_status(ec);
    bool removed = false;
    if (!rules_.may_change(child, admin)) {
      removed = false;
    } else if (fs::is_directory(status)) {
      removed = remove_below(entry.path(), child, admin) && fs::remove(entry.path(), ec);
    } else if (!fs::is_symlink(status) && held_->is_held(entry.path())) {
      removed = false;
    } else {
      removed = fs::remove(entry.path(), ec);  // a link goes as a link
    }
    all = all && removed;
  }
  return all;
}

bool SandboxFs::remove_tree(std::string_view path) {
  const std::string windows_path = normalise_windows_path(path);
  const fs::path host = host_path(windows_path);
  if (host.empty()) return false;
  std::error_code ec;
  const auto status = fs::symlink_status(host, ec);
  if (!fs::exists(status)) return true;
  const bool admin = user_is_admin();
  if (!rules_.may_change(windows_path, admin)) return false;
  if (fs::is_directory(status)) {
    const bool emptied = remove_below(host, windows_path, admin);
    return emptied && fs::remove(host, ec);
  }
  if (!fs::is_symlink(status) && held_->is_held(host)) return false;
  return fs::remove(host, ec);
}

bool SandboxFs::create_directories(std::string_view path) {
  const std::string windows_path = normalise_windows_path(path);
  if (is_directory(windows_path)) return true;
  if (!rules_.may_change(windows_path, user_is_admin())) return false;
  return make_directories(windows_path);
}

bool SandboxFs::remove_empty_directory(std::string_view path) {
  const std::string windows_path = normalise_windows_path(path);
  const fs::path host = host_path(windows_path);
  std::error_code ec;
  if (host.empty() || !fs::is_directory(fs::symlink_status(host, ec))) return false;
  if (!rules_.may_change(windows_path, user_is_admin())) return false;
  return fs::remove(host, ec);
}

bool SandboxFs::rename(std::string_view from, std::string_view to) {
  const std::string source = normalise_windows_path(from);
  const std::string target = normalise_windows_path(to);
  const fs::path host_from = host_path(source);
  const fs::path host_to = host_path(target);
  std::error_code ec;
  if (host_from.empty() || host_to.empty()) return false;
  if (!fs::exists(fs::symlink_status(host_from, ec)) || fs::exists(fs::symlink_status(host_to, ec)))
    return false;
  if (!fs::is_directory(host_to.parent_path(), ec) || held_->is_held(host_from)) return false;
  const bool admin = user_is_admin();
  if (!rules_.may_change(source, admin) || !rules_.may_change(target, admin)) return false;
  fs::rename(host_from, host_to, ec);
  return !ec;
}

std::unique_ptr<platform::HeldFile> SandboxFs::hold(std::string_view path) {
  const std::string windows_path = normalise_windows_path(path);
  const fs::path host = host_path(windows_path);
  std::error_code ec;
  if (host.empty() || !fs::is_regular_file(fs::symlink_status(host, ec))) return nullptr;
  return std::make_unique<ExistingHeldFile>(windows_path, host, held_);
}

bool SandboxFs::make_junction(std::string_view link, std::string_view target) {
  const fs::path host_link = host_path(link);
  const fs::path host_target = host_path(target);
  std::error_code ec;
  if (host_link.empty() || host_target.empty() || !fs::is_directory(host_target, ec) ||
      !fs::is_directory(host_link.parent_path(), ec) ||
      fs::exists(fs::symlink_status(host_link, ec))) {
    return false;
  }
  // Relative, so that the sandbox can move and a link never leaves it.
  fs::create_directory_symlink(fs::relative(host_target, host_link.parent_path(), ec), host_link,
                               ec);
  return !ec;
}

}  // namespace sim
