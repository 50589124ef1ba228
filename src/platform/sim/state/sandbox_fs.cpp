/*
 * Maps Windows paths onto a directory tree of the host, one folder per drive letter below the
 * root, and does file operations there. Each operation first passes its path through host_path,
 * which normalises it and matches names without regard to case; an empty result means the path was
 * not acceptable. Writes and removals then ask the shared HeldFiles set whether the file is in
 * use, as Windows would refuse to touch an open file. Handles from create_held_file put a file in
 * that set and take it out when destroyed.
 */
#include "platform/sim/state/sandbox_fs.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#endif

#include "platform/sim/text.h"

namespace sim {
namespace fs = std::filesystem;
namespace {

constexpr int kNameAttempts = 16;

// Shares ownership of the set, so a handle may outlive the SandboxFs that made it. Its destructor
// ends the hold and leaves the file on disk.
class SimHeldFile final : public platform::HeldFile {
 public:
  SimHeldFile(std::string path, fs::path host, std::shared_ptr<HeldFiles> held)
      : path_(std::move(path)), host_(std::move(host)), held_(std::move(held)) {}
  ~SimHeldFile() override { held_->release(host_); }
  SimHeldFile(const SimHeldFile&) = delete;
  SimHeldFile& operator=(const SimHeldFile&) = delete;

  [[nodiscard]] const std::string& path() const override { return path_; }

 private:
  std::string path_;
  fs::path host_;
  std::shared_ptr<HeldFiles> held_;
};

std::string random_hex(std::size_t digits) {
  // One engine per thread, so concurrent callers need no lock.
  thread_local std::mt19937_64 engine{std::random_device{}()};
  static constexpr std::string_view kDigits = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < digits; ++i) out.push_back(kDigits[engine() % 16]);
  return out;
}

bool valid_component(std::string_view part) {
  for (const char c : part) {
    const auto u = static_cast<unsigned char>(c);
    // Refusing ':' also rules out alternate stream names such as "a.txt:s".
    if (u < 0x20 || std::string_view(R"(<>:"|?*)").find(c) != std::string_view::npos) {
      return false;
    }
  }
  return true;
}

// The entry of `dir` whose name equals `name` ignoring case, or `name` itself.
fs::path resolve_component(const fs::path& dir, const std::string& name) {
  std::error_code ec;
  const fs::path exact = dir / name;
  // An exact match wins over one that differs in case. symlink_status looks at the link itself, so
  // a link with a missing target still counts as present.
  if (fs::exists(fs::symlink_status(exact, ec))) return exact;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (iequals(it->path().filename().string(), name)) return it->path();
  }
  // Nothing matched, so the name is kept as given, which lets callers create it.
  return exact;
}

// fopen for a host path, "x" (the file must be new) included, on Windows too.
std::FILE* open_host_file(const fs::path& path, std::string_view mode) {
#ifdef _WIN32
  std::wstring wide_mode(mode.begin(), mode.end());
  if (const auto x = wide_mode.find(L'x'); x != std::wstring::npos) {
    // The exclusive open below does the work of "x", so the stream gets the plain mode.
    wide_mode.erase(x, 1);
    const int fd =
        ::_wopen(path.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) return nullptr;
    std::FILE* file = ::_wfdopen(fd, wide_mode.c_str());
    // The stream owns the descriptor once _wfdopen succeeds; until then it must be closed here.
    if (!file) ::_close(fd);
    return file;
  }
  return ::_wfopen(path.c_str(), wide_mode.c_str());
#else
  return std::fopen(path.c_str(), std::string(mode).c_str());
#endif
}

bool write_bytes(const fs::path& path, std::string_view data, const char* mode) {
  std::FILE* file = open_host_file(path, mode);
  if (!file) return false;
  const bool written = std::fwrite(data.data(), 1, data.size(), file) == data.size();
  // fclose comes first so that the file is closed even after a short write. It also flushes the
  // buffer, so a full disk may show up only here.
  return std::fclose(file) == 0 && written;
}

}  // namespace

void HeldFiles::hold(const fs::path& host) {
  std::lock_guard guard(mutex_);
  // Paths are compared as normalised text, so hold, release and is_held must be given the same
  // spelling, as host_path yields for an existing file.
  held_.insert(host.lexically_normal().string());
}

void HeldFiles::release(const fs::path& host) {
  std::lock_guard guard(mutex_);
  held_.erase(host.lexically_normal().string());
}

bool HeldFiles::is_held(const fs::path& host) const {
  std::lock_guard guard(mutex_);
  return held_.contains(host.lexically_normal().string());
}

// Returns the absolute form with an upper-case drive letter and single backslashes, or an empty
// string for a path it refuses. "c:/Users/./me/../x" collects Users and me, drops me at "..", adds
// x and gives "C:\Users\x". A bare "C:" gives "C:\".
std::string normalise_windows_path(std::string_view path) {
  if (path.starts_with(R"(\\?\)")) path.remove_prefix(4);
  if (path.size() < 2 || path[1] != ':' || !std::isalpha(static_cast<unsigned char>(path[0]))) {
    return {};
  }
  if (path.size() > 2 && path[2] != '\\' && path[2] != '/') return {};  // drive-relative
  std::vector<std::string> parts;
  std::string rest(path.substr(2));
  for (char& c : rest) {
    if (c == '/') c = '\\';
  }
  for (auto& part : split(rest, '\\')) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // At the drive root ".." has nothing to remove and is ignored, so the path cannot climb
      // above its drive.
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    if (!valid_component(part)) return {};
    parts.push_back(std::move(part));
  }
  std::string out{static_cast<char>(std::toupper(static_cast<unsigned char>(path[0]))), ':', '\\'};
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out.push_back('\\');
    out += parts[i];
  }
  return out;
}

SandboxFs::SandboxFs(fs::path root)
    : root_(std::move(root)), held_(std::make_shared<HeldFiles>()) {}

// "C:\Users\x" becomes C/Users/x below the root, with each existing part in the spelling found on
// disk. The path need not exist.
fs::path SandboxFs::host_path(std::string_view windows_path) const {
  const std::string normal = normalise_windows_path(windows_path);
  if (normal.empty()) return {};
  fs::path current = root_ / normal.substr(0, 1);
  std::error_code ec;
  bool on_disk = fs::is_directory(current, ec);
  // A normalised path has at least the three characters of "C:\", so this substr stays in range.
  for (const auto& part : split(std::string_view(normal).substr(3), '\\')) {
    if (part.empty()) continue;
    // After the first missing part there is no directory left to search, so the rest is appended
    // as given.
    current = on_disk ? resolve_component(current, part) : current / part;
    on_disk = on_disk && fs::exists(fs::symlink_status(current, ec));
  }
  return current;
}

bool SandboxFs::is_file(std::string_view path) {
  const auto host = host_path(path);
  std::error_code ec;
  return !host.empty() && fs::is_regular_file(host, ec);
}

bool SandboxFs::is_directory(std::string_view path) {
  const auto host = host_path(path);
  std::error_code ec;
  return !host.empty() && fs::is_directory(host, ec);
}

std::optional<std::uint64_t> SandboxFs::file_size(std::string_view path) {
  const auto host = host_path(path);
  std::error_code ec;
  if (host.empty() || !fs::is_regular_file(host, ec)) return std::nullopt;
  const auto size = fs::file_size(host, ec);
  if (ec) return std::nullopt;
  return size;
}

std::optional<std::string> SandboxFs::final_path(std::string_view path) {
  const auto host = host_path(path);
  std::error_code ec;
  if (host.empty()) return std::nullopt;
  const fs::path real = fs::canonical(host, ec);
  if (ec) return std::nullopt;
  // Both sides are canonical, so links in the root's own path do not spoil the comparison. A link
  // that leads outside the root yields a leading ".." and is refused below.
  const fs::path below = real.lexically_relative(fs::canonical(root_, ec));
  if (ec || below.empty() || *below.begin() == "..") return std::nullopt;
  // "C/Users/x" below the root is "C:\Users\x".
  std::string out;
  for (const auto& part : below) {
    out.append(out.empty() ? "" : "\\").append(part.string());
    // For C/Users, "C" becomes "C:" and the next part makes it "C:\Users". A drive alone stops at
    // two characters and gets its backslash after the loop.
    if (out.size() == 1) out.push_back(':');
  }
  if (out.size() == 2) out.push_back('\\');
  return out;
}

std::optional<std::string> SandboxFs::read_file(std::string_view path) {
  const auto host = host_path(path);
  std::error_code ec;
  if (host.empty() || !fs::is_regular_file(host, ec)) return std::nullopt;
  std::ifstream in(host, std::ios::binary);
  if (!in) return std::nullopt;
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return data;
}

bool SandboxFs::write_file(std::string_view path, std::string_view data) {
  return write(path, data, false) == FileStatus::ok;
}

bool SandboxFs::remove_file(std::string_view path) { return remove(path) == FileStatus::ok; }

FileStatus SandboxFs::remove(std::string_view path) {
  const auto host = host_path(path);
  std::error_code ec;
  if (host.empty() || !fs::is_regular_file(host, ec)) return FileStatus::not_found;
  if (held_->is_held(host)) return FileStatus::held;
  return fs::remove(host, ec) ? FileStatus::ok : FileStatus::failed;
}

FileStatus SandboxFs::write(std::string_view path, std::string_view data, bool append) {
  const auto host = host_path(path);
  std::error_code ec;
  // The parent folder must already exist; writing does not create it.
  if (host.empty() || !fs::is_directory(host.parent_path(), ec)) return FileStatus::not_found;
  if (fs::is_directory(host, ec)) return FileStatus::failed;
  if (held_->is_held(host)) return FileStatus::held;
  // Appending changes the file in place, unlike the full write below.
  if (append) return write_bytes(host, data, "ab") ? FileStatus::ok : FileStatus::failed;

  // The temporary file sits in the same folder so that the rename stays on one file system. The
  // target keeps its old content until the new data is completely written, and a failed write
  // leaves it untouched.
  const fs::path temp =
      host.parent_path() / ("." + host.filename().string() + "." + random_hex(8) + ".tmp");
  if (!write_bytes(temp, data, "wb")) {
    fs::remove(temp, ec);
    return FileStatus::failed;
  }
  fs::rename(temp, host, ec);
  if (ec) {
    fs::remove(temp, ec);
    return FileStatus::failed;
  }
  return FileStatus::ok;
}

bool SandboxFs::make_directories(std::string_view path) {
  const auto host = host_path(path);
  if (host.empty()) return false;
  std::error_code ec;
  fs::create_directories(host, ec);
  // Judged by the outcome, because create_directories also returns false when the folder was
  // already there.
  return fs::is_directory(host, ec);
}

std::unique_ptr<platform::HeldFile> SandboxFs::create_held_file(std::string_view dir,
                                                                std::string_view prefix,
                                                                std::string_view suffix,
                                                                std::string_view data) {
  // The handle reports its path in this form, whatever spelling the caller used. An unacceptable
  // `dir` becomes empty, which host_path turns into an empty path.
  const std::string windows_dir = normalise_windows_path(dir);
  const auto host_dir = host_path(windows_dir);
  std::error_code ec;
  if (host_dir.empty() || !fs::is_directory(host_dir, ec)) return nullptr;
  if (!valid_component(prefix) || !valid_component(suffix)) return nullptr;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string name = std::string(prefix) + random_hex(16) + std::string(suffix);
    const fs::path host = host_dir / name;
    // "x": the name must be new; an existing file or link is never reused.
    std::FILE* file = open_host_file(host, "wbx");
    if (!file) {
      // Only a name collision is worth another random name; other errors would recur, so they end
      // the attempt.
      if (errno == EEXIST) continue;
      return nullptr;
    }
    const bool written = std::fwrite(data.data(), 1, data.size(), file) == data.size();
    if (std::fclose(file) != 0 || !written) {
      fs::remove(host, ec);
      return nullptr;
    }
    // Marked as held only once the content is complete, so the failure paths above have no hold to
    // undo.
    held_->hold(host);
    // A normalised path ends in a backslash only at a drive root: "C:\" needs no separator,
    // "C:\Temp" does.
    const std::string separator = windows_dir.ends_with('\\') ? "" : "\\";
    return std::make_unique<SimHeldFile>(windows_dir + separator + name, host, held_);
  }
  return nullptr;
}

}  // namespace sim
