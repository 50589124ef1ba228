#include "platform/win32/wmi.h"

#include <windows.h>

#include <objbase.h>
#include <oleauto.h>
#include <wbemidl.h>

#include <charconv>
#include <cstdint>
#include <functional>
#include <utility>

#include <fmt/format.h>

#include "platform/win32/wide.h"

namespace win32 {
namespace {

// WMI answers a slow provider's instance within this, or the query counts as failed.
constexpr long kNextTimeoutMs = 10000;

// Owns one reference of a COM interface.
template <class T>
class ComRef {
 public:
  ComRef() noexcept = default;
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  ~ComRef() {
    if (ptr_ != nullptr) ptr_->Release();
  }
  [[nodiscard]] T* operator->() const noexcept { return ptr_; }
  [[nodiscard]] T* get() const noexcept { return ptr_; }
  [[nodiscard]] T** put() noexcept { return &ptr_; }
  [[nodiscard]] void** put_void() noexcept { return reinterpret_cast<void**>(&ptr_); }

 private:
  T* ptr_ = nullptr;
};

class Bstr {
 public:
  explicit Bstr(const std::wstring& text) : text_(::SysAllocString(text.c_str())) {}
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  ~Bstr() { ::SysFreeString(text_); }
  [[nodiscard]] BSTR get() const noexcept { return text_; }

 private:
  BSTR text_;
};

class Variant {
 public:
  Variant() noexcept { ::VariantInit(&value_); }
  Variant(const Variant&) = delete;
  Variant& operator=(const Variant&) = delete;
  ~Variant() { ::VariantClear(&value_); }
  [[nodiscard]] VARIANT* get() noexcept { return &value_; }
  [[nodiscard]] const VARIANT& value() const noexcept { return value_; }

 private:
  VARIANT value_;
};

// Joins the multithreaded apartment for the scope; a thread already in an apartment keeps it.
class ComScope {
 public:
  ComScope() : result_(::CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;
  ~ComScope() {
    if (SUCCEEDED(result_)) ::CoUninitialize();
  }
  [[nodiscard]] bool usable() const noexcept {
    return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE;
  }
  [[nodiscard]] HRESULT result() const noexcept { return result_; }

 private:
  HRESULT result_;
};

std::string failure(std::string_view step, HRESULT result) {
  return fmt::format("{} failed: 0x{:08X}", step, static_cast<std::uint32_t>(result));
}

// Runs one WQL query in root\cimv2 and hands each instance to `row`; false, with `error` set,
// when WMI cannot be reached or the query fails.
bool query(const std::wstring& wql, const std::function<void(IWbemClassObject&)>& row,
           std::string& error) {
  const ComScope com;
  if (!com.usable()) {
    error = failure("CoInitializeEx", com.result());
    return false;
  }
  // Fails harmlessly (RPC_E_TOO_LATE) when the process already chose its security.
  (void)::CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT,
                               RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE, nullptr);
  ComRef<IWbemLocator> locator;
  HRESULT hr = ::CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IWbemLocator, locator.put_void());
  if (FAILED(hr)) {
    error = failure("Creating the WMI locator", hr);
    return false;
  }
  ComRef<IWbemServices> services;
  const Bstr space(L"ROOT\\CIMV2");
  hr = locator->ConnectServer(space.get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                              services.put());
  if (FAILED(hr)) {
    error = failure("Connecting to root\\cimv2", hr);
    return false;
  }
  hr = ::CoSetProxyBlanket(services.get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr,
                           RPC_C_AUTHN_LEVEL_CALL, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
  if (FAILED(hr)) {
    error = failure("Setting the WMI proxy security", hr);
    return false;
  }
  ComRef<IEnumWbemClassObject> rows;
  const Bstr language(L"WQL");
  const Bstr text(wql);
  hr = services->ExecQuery(language.get(), text.get(),
                           WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY, nullptr,
                           rows.put());
  if (FAILED(hr)) {
    error = failure("The query", hr);
    return false;
  }
  for (;;) {
    ComRef<IWbemClassObject> object;
    ULONG returned = 0;
    hr = rows->Next(kNextTimeoutMs, 1, object.put(), &returned);
    if (returned == 0) break;
    row(*object.get());
  }
  if (FAILED(hr) || hr == WBEM_S_TIMEDOUT) {
    error = failure("Reading the instances", hr);
    return false;
  }
  return true;
}

std::optional<std::string> text_property(IWbemClassObject& object, const wchar_t* name) {
  Variant value;
  if (FAILED(object.Get(name, 0, value.get(), nullptr, nullptr)) || value.value().vt != VT_BSTR ||
      value.value().bstrVal == nullptr) {
    return std::nullopt;
  }
  const BSTR text = value.value().bstrVal;
  return to_utf8(std::wstring_view(text, ::SysStringLen(text)));
}

// WMI hands 64-bit unsigned properties over as text.
std::optional<std::uint64_t> as_unsigned(const VARIANT& value) {
  switch (value.vt) {
    case VT_BSTR: {
      if (value.bstrVal == nullptr) return std::nullopt;
      const std::string text = to_utf8(value.bstrVal);
      std::uint64_t number = 0;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
      if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
      return number;
    }
    case VT_UI4:
      return value.ulVal;
    case VT_I4:
      return value.lVal < 0 ? std::nullopt : std::optional<std::uint64_t>(value.lVal);
    case VT_UI8:
      return value.ullVal;
    default:
      return std::nullopt;
  }
}

std::optional<platform::GpuEngineCounter> counter_of(IWbemClassObject& object) {
  auto name = text_property(object, L"Name");
  Variant utilization;
  if (!name ||
      FAILED(object.Get(L"UtilizationPercentage", 0, utilization.get(), nullptr, nullptr))) {
    return std::nullopt;
  }
  const auto percent = as_unsigned(utilization.value());
  if (!percent) return std::nullopt;
  return platform::GpuEngineCounter{std::move(*name), *percent};
}

}  // namespace

std::optional<std::vector<std::string>> Wmi::instance_names(std::string_view wmi_class) {
  const auto wide_class = to_wide(wmi_class);
  if (!wide_class) return std::nullopt;
  std::vector<std::string> names;
  std::string error;
  const bool answered = query(
      L"SELECT Name FROM " + *wide_class,
      [&names](IWbemClassObject& object) {
        names.push_back(text_property(object, L"Name").value_or(std::string()));
      },
      error);
  if (!answered) return std::nullopt;
  return names;
}

std::optional<std::vector<platform::GpuEngineCounter>> Wmi::gpu_engine_counters(
    std::string& error) {
  std::vector<platform::GpuEngineCounter> counters;
  const bool answered = query(
      L"SELECT Name, UtilizationPercentage FROM "
      L"Win32_PerfFormattedData_GPUPerformanceCounters_GPUEngine",
      [&counters](IWbemClassObject& object) {
        if (auto counter = counter_of(object)) counters.push_back(std::move(*counter));
      },
      error);
  if (!answered) return std::nullopt;
  return counters;
}

}  // namespace win32
