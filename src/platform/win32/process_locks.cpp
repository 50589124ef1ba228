#include "platform/win32/process_locks.h"

#include <windows.h>

#include <cwctype>
#include <string>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "platform/win32/child_process.h"
#include "platform/win32/handles.h"
#include "platform/win32/wide.h"

namespace win32 {
namespace {

class HeldMutex final : public platform::HeldLock {
 public:
  HeldMutex(UniqueKernelHandle mutex, bool owned) : mutex_(std::move(mutex)), owned_(owned) {}
  HeldMutex(const HeldMutex&) = delete;
  HeldMutex& operator=(const HeldMutex&) = delete;
  ~HeldMutex() override {
    if (owned_) ::ReleaseMutex(mutex_.get());
  }

 private:
  UniqueKernelHandle mutex_;
  bool owned_;
};

// FNV-1a of the path folded to upper case, as Windows compares paths.
std::uint64_t path_hash(const std::filesystem::path& file) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const wchar_t c : std::filesystem::absolute(file).wstring()) {
    hash = (hash ^ static_cast<std::uint16_t>(std::towupper(c))) * 1099511628211ull;
  }
  return hash;
}

}  // namespace

std::unique_ptr<platform::HeldLock> ProcessLocks::lock_file(const std::filesystem::path& file,
                                                            std::chrono::milliseconds timeout) {
  const std::wstring name = fmt::format(L"Local\\Torvane-file-{:016x}", path_hash(file));
  UniqueKernelHandle mutex(::CreateMutexW(nullptr, FALSE, name.c_str()));
  if (!mutex) return nullptr;
  // An abandoned mutex was held by a program that ended; the file itself is whole, because
  // every writer replaces it by a rename.
  const DWORD waited = ::WaitForSingleObject(mutex.get(), wait_milliseconds(timeout));
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) return nullptr;
  return std::make_unique<HeldMutex>(std::move(mutex), true);
}

std::unique_ptr<platform::HeldLock> ProcessLocks::single_instance(std::string_view name,
                                                                  const std::filesystem::path&) {
  const auto wide = to_wide(name);
  if (!wide) return nullptr;
  const std::wstring full = L"Local\\" + *wide;
  UniqueKernelHandle mutex(::CreateMutexW(nullptr, TRUE, full.c_str()));
  if (!mutex || ::GetLastError() == ERROR_ALREADY_EXISTS) return nullptr;
  return std::make_unique<HeldMutex>(std::move(mutex), true);
}

}  // namespace win32
