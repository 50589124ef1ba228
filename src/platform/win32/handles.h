#pragma once

#include <windows.h>

#include <objbase.h>

#include <utility>

namespace win32 {

// Sole owner of one operating-system handle; `Traits` names the empty value and the release.
template <class Traits>
class UniqueHandle {
 public:
  using Handle = typename Traits::Handle;

  UniqueHandle() noexcept = default;
  explicit UniqueHandle(Handle handle) noexcept : handle_(handle) {}
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  ~UniqueHandle() { reset(); }

  [[nodiscard]] Handle get() const noexcept { return handle_; }
  [[nodiscard]] bool valid() const noexcept { return Traits::valid(handle_); }
  [[nodiscard]] explicit operator bool() const noexcept { return valid(); }

  // For out-parameters: releases what is held and answers where to store the new handle.
  [[nodiscard]] Handle* put() noexcept {
    reset();
    return &handle_;
  }
  [[nodiscard]] Handle release() noexcept { return std::exchange(handle_, Traits::empty()); }
  void reset(Handle handle = Traits::empty()) noexcept {
    const Handle old = std::exchange(handle_, handle);
    if (Traits::valid(old)) Traits::close(old);
  }

 private:
  Handle handle_ = Traits::empty();
};

// Kernel objects: files, pipes, events, processes, threads. Both null and
// INVALID_HANDLE_VALUE mean "none", because the API answers either.
struct KernelHandleTraits {
  using Handle = HANDLE;
  static Handle empty() noexcept { return nullptr; }
  static bool valid(Handle h) noexcept { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  static void close(Handle h) noexcept { ::CloseHandle(h); }
};

struct RegistryKeyTraits {
  using Handle = HKEY;
  static Handle empty() noexcept { return nullptr; }
  static bool valid(Handle h) noexcept { return h != nullptr; }
  static void close(Handle h) noexcept { ::RegCloseKey(h); }
};

// Memory the shell and COM hand out (SHGetKnownFolderPath).
struct CoTaskMemTraits {
  using Handle = wchar_t*;
  static Handle empty() noexcept { return nullptr; }
  static bool valid(Handle h) noexcept { return h != nullptr; }
  static void close(Handle h) noexcept { ::CoTaskMemFree(h); }
};

// A library loaded at run time.
struct ModuleTraits {
  using Handle = HMODULE;
  static Handle empty() noexcept { return nullptr; }
  static bool valid(Handle h) noexcept { return h != nullptr; }
  static void close(Handle h) noexcept { ::FreeLibrary(h); }
};

struct ServiceHandleTraits {
  using Handle = SC_HANDLE;
  static Handle empty() noexcept { return nullptr; }
  static bool valid(Handle h) noexcept { return h != nullptr; }
  static void close(Handle h) noexcept { ::CloseServiceHandle(h); }
};

using UniqueKernelHandle = UniqueHandle<KernelHandleTraits>;
using UniqueModule = UniqueHandle<ModuleTraits>;
using UniqueServiceHandle = UniqueHandle<ServiceHandleTraits>;
using UniqueKey = UniqueHandle<RegistryKeyTraits>;
using UniqueCoTaskString = UniqueHandle<CoTaskMemTraits>;

}  // namespace win32
