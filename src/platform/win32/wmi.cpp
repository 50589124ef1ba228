#include "platform/win32/wmi.h"

#include <utility>

#include "platform/win32/wide.h"

namespace win32 {
namespace {

// WMI answers a slow provider's instance within this, or the query counts as failed.
constexpr long kNextTimeoutMs = 10000;

std::string name_of(IWbemClassObject* object) {
  VARIANT value;
  ::VariantInit(&value);
  std::string name;
  if (SUCCEEDED(object->Get(L"Name", 0, &value, nullptr, nullptr)) && value.vt == VT_BSTR &&
      value.bstrVal != nullptr) {
    name = to_utf8(std::wstring_view(value.bstrVal, ::SysStringLen(value.bstrVal)));
  }
  ::VariantClear(&value);
  return name;
}

}  // namespace

bool connect_cimv2(ComPtr<IWbemServices>& services, std::string& error) {
  const auto failed = [&error](const char* step, HRESULT result) {
    error = std::string(step) + ": " + hresult_text(result);
    return false;
  };
  // Process-wide and allowed once: a program that set it already keeps its own.
  (void)::CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT,
                               RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE, nullptr);
  ComPtr<IWbemLocator> locator;
  HRESULT result = ::CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IWbemLocator, locator.put_void());
  if (FAILED(result)) return failed("CoCreateInstance(WbemLocator)", result);
  const Bstr space(L"ROOT\\CIMV2");
  result = locator->ConnectServer(space.get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                                  services.put());
  if (FAILED(result)) return failed("ConnectServer", result);
  result =
      ::CoSetProxyBlanket(services.get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr,
                          RPC_C_AUTHN_LEVEL_CALL, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
  if (FAILED(result)) return failed("CoSetProxyBlanket", result);
  return true;
}

std::optional<std::vector<std::string>> wmi_instance_names(std::string_view wmi_class) {
  const auto wide_class = to_wide(wmi_class);
  if (!wide_class) return std::nullopt;
  const ComApartment com(COINIT_MULTITHREADED);
  if (!com.usable()) return std::nullopt;
  ComPtr<IWbemServices> services;
  if (std::string error; !connect_cimv2(services, error)) return std::nullopt;
  const Bstr language(L"WQL");
  const Bstr query(L"SELECT Name FROM " + *wide_class);
  ComPtr<IEnumWbemClassObject> instances;
  if (FAILED(services->ExecQuery(language.get(), query.get(),
                                 WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY, nullptr,
                                 instances.put()))) {
    return std::nullopt;
  }
  std::vector<std::string> names;
  for (;;) {
    ComPtr<IWbemClassObject> object;
    ULONG returned = 0;
    const HRESULT next = instances->Next(kNextTimeoutMs, 1, object.put(), &returned);
    if (FAILED(next) || next == WBEM_S_TIMEDOUT) return std::nullopt;
    if (returned == 0) break;
    names.push_back(name_of(object.get()));
  }
  return names;
}

}  // namespace win32
