// Folder listing, removal of whole trees that never follows a reparse point, and renames.
#include "platform/win32/file_system.h"

#include <windows.h>

#include <cstdint>
#include <cwctype>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/handles.h"
#include "platform/win32/wide.h"

namespace win32 {
namespace {

using platform::DirEntry;
using platform::EntryKind;

// "C:\a\b" as "\\?\C:\a\b", so that trees deeper than MAX_PATH can be walked; other forms, and
// paths the prefix would change the meaning of, stay as they are.
std::wstring long_form(std::wstring path) {
  const bool drive_path =
      path.size() >= 3 && std::iswalpha(path[0]) && path[1] == L':' && path[2] == L'\\';
  const bool plain = path.find(L'/') == std::wstring::npos &&
                     path.find(L"\\.\\") == std::wstring::npos &&
                     path.find(L"\\..\\") == std::wstring::npos && !path.ends_with(L"\\.") &&
                     !path.ends_with(L"\\..");
  if (drive_path && plain) path.insert(0, L"\\\\?\\");
  return path;
}

std::optional<std::wstring> wide_path(std::string_view path) {
  std::optional<std::wstring> wide = to_wide(path);
  if (!wide || wide->empty()) return std::nullopt;
  return long_form(std::move(*wide));
}

std::wstring child_of(const std::wstring& dir, std::wstring_view name) {
  std::wstring path = dir;
  if (path.back() != L'\\') path.push_back(L'\\');
  return path.append(name);
}

EntryKind kind_of(DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return EntryKind::link;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EntryKind::directory;
  return EntryKind::file;
}

struct WideEntry {
  std::wstring name;
  DWORD attributes = 0;
};

std::optional<std::vector<WideEntry>> entries_of(const std::wstring& dir) {
  WIN32_FIND_DATAW found{};
  const HANDLE find = ::FindFirstFileExW(child_of(dir, L"*").c_str(), FindExInfoBasic, &found,
                                         FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) {
    if (::GetLastError() == ERROR_FILE_NOT_FOUND) return std::vector<WideEntry>{};
    return std::nullopt;
  }
  std::vector<WideEntry> entries;
  do {
    const std::wstring_view name = found.cFileName;
    if (name != L"." && name != L"..")
      entries.push_back({std::wstring(name), found.dwFileAttributes});
  } while (::FindNextFileW(find, &found));
  ::FindClose(find);
  return entries;
}

// A folder link is removed with RemoveDirectoryW, which takes the link and leaves its target.
bool remove_link(const std::wstring& path, DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return ::RemoveDirectoryW(path.c_str()) != FALSE;
  return ::DeleteFileW(path.c_str()) != FALSE;
}

bool remove_entry(const std::wstring& path, DWORD attributes) {
  switch (kind_of(attributes)) {
    case EntryKind::link:
      return remove_link(path, attributes);
    case EntryKind::file:
      return ::DeleteFileW(path.c_str()) != FALSE;
    case EntryKind::directory:
      break;
  }
  if (const auto entries = entries_of(path)) {
    for (const WideEntry& entry : *entries) {
      (void)remove_entry(child_of(path, entry.name), entry.attributes);
    }
  }
  return ::RemoveDirectoryW(path.c_str()) != FALSE;
}

}  // namespace

std::optional<std::vector<DirEntry>> FileSystem::list_directory(std::string_view path) {
  const std::optional<std::wstring> dir = wide_path(path);
  if (!dir) return std::nullopt;
  const DWORD attributes = ::GetFileAttributesW(dir->c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return std::nullopt;
  }
  const auto entries = entries_of(*dir);
  if (!entries) return std::nullopt;
  std::vector<DirEntry> listed;
  listed.reserve(entries->size());
  for (const WideEntry& entry : *entries) {
    listed.push_back({to_utf8(entry.name), kind_of(entry.attributes)});
  }
  return listed;
}

std::optional<std::string> FileSystem::final_path(std::string_view path) {
  const std::optional<std::wstring> wide = wide_path(path);
  if (!wide) return std::nullopt;
  // No access rights: only the name is asked for. Backup semantics let a folder be opened.
  const UniqueKernelHandle handle(
      ::CreateFileW(wide->c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle) return std::nullopt;
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetFinalPathNameByHandleW(
        handle.get(), name.data(), static_cast<DWORD>(name.size()), VOLUME_NAME_DOS);
    if (length == 0) return std::nullopt;
    if (length < name.size()) {
      name.resize(length);
      break;
    }
    name.resize(length);  // too small: the answer is the size needed, counting the NUL
  }
  if (name.starts_with(L"\\\\?\\UNC\\")) {
    name.replace(0, 8, L"\\\\");
  } else if (name.starts_with(L"\\\\?\\")) {
    name.erase(0, 4);
  }
  return to_utf8(name);
}

bool FileSystem::remove_tree(std::string_view path) {
  const std::optional<std::wstring> target = wide_path(path);
  if (!target) return false;
  const DWORD attributes = ::GetFileAttributesW(target->c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
  }
  return remove_entry(*target, attributes);
}

bool FileSystem::rename(std::string_view from, std::string_view to) {
  const std::optional<std::wstring> source = wide_path(from);
  const std::optional<std::wstring> target = wide_path(to);
  return source && target && ::MoveFileExW(source->c_str(), target->c_str(), 0) != FALSE;
}

}  // namespace win32
