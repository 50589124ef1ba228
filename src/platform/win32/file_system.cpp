#include "platform/win32/file_system.h"

#include <windows.h>

#include <bcrypt.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "platform/win32/handles.h"
#include "platform/win32/wide.h"

namespace win32 {
namespace {

constexpr int kHeldFileAttempts = 8;
constexpr std::size_t kIoChunk = 1u << 20;

class HeldFile final : public platform::HeldFile {
 public:
  HeldFile(std::string path, UniqueKernelHandle handle) noexcept
      : path_(std::move(path)), handle_(std::move(handle)) {}
  [[nodiscard]] const std::string& path() const override { return path_; }

 private:
  std::string path_;
  UniqueKernelHandle handle_;
};

std::optional<DWORD> attributes_of(std::string_view path) {
  const std::optional<std::wstring> wide = to_wide(path);
  if (!wide) return std::nullopt;
  const DWORD attributes = ::GetFileAttributesW(wide->c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  return attributes;
}

// 16 hex digits from the system's random source.
std::optional<std::wstring> random_part() {
  std::array<std::uint8_t, 8> bytes{};
  if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, bytes.data(), bytes.size(),
                                        BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
    return std::nullopt;
  }
  constexpr std::wstring_view kDigits = L"0123456789abcdef";
  std::wstring text;
  for (const std::uint8_t b : bytes) {
    text.push_back(kDigits[b >> 4]);
    text.push_back(kDigits[b & 0xF]);
  }
  return text;
}

bool write_all(HANDLE file, std::string_view data) {
  while (!data.empty()) {
    const auto chunk = static_cast<DWORD>(std::min(data.size(), kIoChunk));
    DWORD written = 0;
    if (!::WriteFile(file, data.data(), chunk, &written, nullptr) || written == 0) return false;
    data.remove_prefix(written);
  }
  return ::FlushFileBuffers(file) != FALSE;
}

UniqueKernelHandle create_new(const std::wstring& path, DWORD share) {
  return UniqueKernelHandle(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, share,
                                          nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
}

std::wstring joined(std::wstring dir, std::wstring_view name) {
  if (!dir.empty() && dir.back() != L'\\' && dir.back() != L'/') dir.push_back(L'\\');
  return dir.append(name);
}

}  // namespace

bool FileSystem::is_file(std::string_view path) {
  const std::optional<DWORD> attributes = attributes_of(path);
  return attributes && (*attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool FileSystem::is_directory(std::string_view path) {
  const std::optional<DWORD> attributes = attributes_of(path);
  return attributes && (*attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool FileSystem::create_directories(std::string_view path) {
  if (is_directory(path)) return true;
  const std::optional<std::wstring> wide = to_wide(path);
  if (!wide || wide->empty()) return false;
  // Each missing folder from the top down; a root, a drive or a share exists already.
  for (std::size_t at = wide->find_first_of(L"\\/"); at != std::wstring::npos;
       at = wide->find_first_of(L"\\/", at + 1)) {
    const std::wstring prefix = wide->substr(0, at);
    if (prefix.empty() || prefix.back() == L':') continue;
    ::CreateDirectoryW(prefix.c_str(), nullptr);
  }
  ::CreateDirectoryW(wide->c_str(), nullptr);
  return is_directory(path);
}

bool FileSystem::remove_empty_directory(std::string_view path) {
  const std::optional<DWORD> attributes = attributes_of(path);
  if (!attributes || (*attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      (*attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return false;
  }
  const std::optional<std::wstring> wide = to_wide(path);
  return wide && ::RemoveDirectoryW(wide->c_str()) != FALSE;
}

std::optional<std::uint64_t> FileSystem::file_size(std::string_view path) {
  const std::optional<std::wstring> wide = to_wide(path);
  if (!wide) return std::nullopt;
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(wide->c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return std::nullopt;
  }
  return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

std::optional<std::string> FileSystem::read_file(std::string_view path) {
  const std::optional<std::wstring> wide = to_wide(path);
  if (!wide) return std::nullopt;
  const UniqueKernelHandle file(::CreateFileW(
      wide->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) return std::nullopt;
  std::string data;
  std::string chunk(kIoChunk, '\0');
  for (;;) {
    DWORD count = 0;
    if (!::ReadFile(file.get(), chunk.data(), static_cast<DWORD>(chunk.size()), &count, nullptr)) {
      return std::nullopt;
    }
    if (count == 0) return data;
    data.append(chunk.data(), count);
  }
}

bool FileSystem::write_file(std::string_view path, std::string_view data) {
  const std::optional<std::wstring> target = to_wide(path);
  const std::optional<std::wstring> random = random_part();
  if (!target || target->empty() || !random) return false;
  const std::wstring temporary = *target + L"." + *random + L".tmp";
  bool written = false;
  {
    const UniqueKernelHandle file = create_new(temporary, 0);
    if (!file) return false;
    written = write_all(file.get(), data);
  }
  if (written && ::MoveFileExW(temporary.c_str(), target->c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return true;
  }
  ::DeleteFileW(temporary.c_str());
  return false;
}

bool FileSystem::remove_file(std::string_view path) {
  const std::optional<std::wstring> wide = to_wide(path);
  return wide && ::DeleteFileW(wide->c_str()) != FALSE;
}

std::unique_ptr<platform::HeldFile> FileSystem::create_held_file(std::string_view dir,
                                                                 std::string_view prefix,
                                                                 std::string_view suffix,
                                                                 std::string_view data) {
  const std::optional<std::wstring> wide_dir = to_wide(dir);
  const std::optional<std::wstring> wide_prefix = to_wide(prefix);
  const std::optional<std::wstring> wide_suffix = to_wide(suffix);
  if (!wide_dir || !wide_prefix || !wide_suffix) return nullptr;

  for (int attempt = 0; attempt < kHeldFileAttempts; ++attempt) {
    const std::optional<std::wstring> random = random_part();
    if (!random) return nullptr;
    const std::wstring path = joined(*wide_dir, *wide_prefix + *random + *wide_suffix);
    UniqueKernelHandle file = create_new(path, FILE_SHARE_READ);
    if (!file) {
      if (::GetLastError() == ERROR_FILE_EXISTS) continue;  // a new name, never the old file
      return nullptr;
    }
    if (!write_all(file.get(), data)) {
      file.reset();  // our own handle shares no delete
      ::DeleteFileW(path.c_str());
      return nullptr;
    }
    return std::make_unique<HeldFile>(to_utf8(path), std::move(file));
  }
  return nullptr;
}

}  // namespace win32
