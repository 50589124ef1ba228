#include "platform/win32/wmi.h"

#include <windows.h>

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

std::string failure(std::string_view step, HRESULT result) {
  return fmt::format("{} failed: {}", step, hresult_text(result));
}

}  // namespace

bool connect_cimv2(ComPtr<IWbemServices>& services, std::string& error) {
  // Fails harmlessly (RPC_E_TOO_LATE) when the process already chose its security.
  (void)::CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT,
                               RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE, nullptr);
  ComPtr<IWbemLocator> locator;
  HRESULT hr = ::CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IWbemLocator, locator.put_void());
  if (FAILED(hr)) {
    error = failure("Creating the WMI locator", hr);
    return false;
  }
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
  return true;
}

namespace {

// Runs one WQL query in root\cimv2 and hands each instance to `row`; false, with `error` set,
// when WMI cannot be reached or the query fails.
bool query(const std::wstring& wql, const std::function<void(IWbemClassObject&)>& row,
           std::string& error) {
  const ComApartment com(COINIT_MULTITHREADED);
  if (!com.usable()) {
    error = failure("CoInitializeEx", com.result());
    return false;
  }
  ComPtr<IWbemServices> services;
  if (!connect_cimv2(services, error)) return false;
  ComPtr<IEnumWbemClassObject> rows;
  const Bstr language(L"WQL");
  const Bstr text(wql);
  HRESULT hr = services->ExecQuery(language.get(), text.get(),
                                   WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY, nullptr,
                                   rows.put());
  if (FAILED(hr)) {
    error = failure("The query", hr);
    return false;
  }
  for (;;) {
    ComPtr<IWbemClassObject> object;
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
  if (FAILED(object.Get(name, 0, value.put(), nullptr, nullptr)) || value.get().vt != VT_BSTR ||
      value.get().bstrVal == nullptr) {
    return std::nullopt;
  }
  const BSTR text = value.get().bstrVal;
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
      FAILED(object.Get(L"UtilizationPercentage", 0, utilization.put(), nullptr, nullptr))) {
    return std::nullopt;
  }
  const auto percent = as_unsigned(utilization.get());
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
