#include "platform/win32/test_support.h"

#include <windows.h>

#include <tlhelp32.h>

#include <atomic>

#include "platform/win32/handles.h"
#include "platform/win32/wide.h"

namespace win32::testing {
namespace {

std::wstring wide(std::string_view text) { return to_wide(text).value_or(std::wstring()); }

std::wstring temp_dir() {
  std::wstring path(MAX_PATH + 1, L'\0');
  path.resize(::GetTempPathW(static_cast<DWORD>(path.size()), path.data()));
  return path;
}

}  // namespace

ScratchDir::ScratchDir() {
  static std::atomic<int> counter{0};
  const std::wstring path = temp_dir() + L"torvane-test-" +
                            std::to_wstring(::GetCurrentProcessId()) + L"-" +
                            std::to_wstring(counter++);
  ::CreateDirectoryW(path.c_str(), nullptr);
  path_ = to_utf8(path);
}

ScratchDir::~ScratchDir() {
  for (const std::string& name : entries()) ::DeleteFileW(wide(file(name)).c_str());
  ::RemoveDirectoryW(wide(path_).c_str());
}

std::string ScratchDir::file(std::string_view name) const {
  return path_ + "\\" + std::string(name);
}

std::vector<std::string> ScratchDir::entries() const {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found{};
  const HANDLE raw = ::FindFirstFileW(wide(path_ + "\\*").c_str(), &found);
  if (raw == INVALID_HANDLE_VALUE) return names;
  struct FindCloser {
    HANDLE h;
    ~FindCloser() { ::FindClose(h); }
  } closer{raw};
  do {
    const std::wstring_view name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(to_utf8(name));
  } while (::FindNextFileW(raw, &found));
  return names;
}

namespace {

struct ProcessEntry {
  std::uint32_t pid;
  std::uint32_t parent;
};

std::vector<ProcessEntry> processes_with_image(std::wstring_view image) {
  std::vector<ProcessEntry> found;
  const UniqueKernelHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return found;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more;
       more = ::Process32NextW(snapshot.get(), &entry)) {
    if (::CompareStringOrdinal(entry.szExeFile, -1, image.data(), static_cast<int>(image.size()),
                               TRUE) == CSTR_EQUAL) {
      found.push_back({entry.th32ProcessID, entry.th32ParentProcessID});
    }
  }
  return found;
}

}  // namespace

std::vector<std::uint32_t> processes_named(std::wstring_view image) {
  std::vector<std::uint32_t> pids;
  for (const ProcessEntry& entry : processes_with_image(image)) pids.push_back(entry.pid);
  return pids;
}

std::vector<std::uint32_t> children_named(std::wstring_view image) {
  std::vector<std::uint32_t> pids;
  for (const ProcessEntry& entry : processes_with_image(image)) {
    if (entry.parent == ::GetCurrentProcessId()) pids.push_back(entry.pid);
  }
  return pids;
}

}  // namespace win32::testing
