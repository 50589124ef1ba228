#include "platform/win32/wmi.h"

#include <windows.h>

#include <objbase.h>
#include <oleauto.h>
#include <wbemidl.h>

#include <utility>

#include "platform/win32/wide.h"

namespace win32 {
namespace {

// WMI answers a slow provider's instance within this, or the query counts as failed.
constexpr long kNextTimeoutMs = 10000;

// Sole owner of one COM interface pointer.
template <class Interface>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  ~ComPtr() {
    if (ptr_) ptr_->Release();
  }
  [[nodiscard]] Interface* get() const noexcept { return ptr_; }
  [[nodiscard]] Interface* operator->() const noexcept { return ptr_; }
  [[nodiscard]] Interface** put() noexcept { return &ptr_; }

 private:
  Interface* ptr_ = nullptr;
};

class UniqueBstr {
 public:
  explicit UniqueBstr(const std::wstring& text) : bstr_(::SysAllocString(text.c_str())) {}
  UniqueBstr(const UniqueBstr&) = delete;
  UniqueBstr& operator=(const UniqueBstr&) = delete;
  ~UniqueBstr() { ::SysFreeString(bstr_); }
  [[nodiscard]] BSTR get() const noexcept { return bstr_; }

 private:
  BSTR bstr_;
};

// COM on this thread for the length of one query; a thread already in COM keeps its model.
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

 private:
  HRESULT result_;
};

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

std::optional<std::vector<std::string>> wmi_instance_names(std::string_view wmi_class) {
  const auto wide_class = to_wide(wmi_class);
  if (!wide_class) return std::nullopt;
  const ComScope com;
  if (!com.usable()) return std::nullopt;
  // Fails harmlessly (RPC_E_TOO_LATE) when the process already chose its security.
  (void)::CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT,
                               RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE, nullptr);
  ComPtr<IWbemLocator> locator;
  if (FAILED(::CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                reinterpret_cast<void**>(locator.put())))) {
    return std::nullopt;
  }
  ComPtr<IWbemServices> services;
  const UniqueBstr root(L"ROOT\\CIMV2");
  if (FAILED(locator->ConnectServer(root.get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                                    services.put()))) {
    return std::nullopt;
  }
  (void)::CoSetProxyBlanket(services.get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr,
                            RPC_C_AUTHN_LEVEL_CALL, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr,
                            EOAC_NONE);
  const UniqueBstr language(L"WQL");
  const UniqueBstr query(L"SELECT Name FROM " + *wide_class);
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
