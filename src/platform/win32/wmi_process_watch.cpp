#include "platform/win32/wmi_process_watch.h"

#include <windows.h>

#include <wbemidl.h>

#include <memory>
#include <string>

#include "platform/win32/com.h"
#include "platform/win32/wide.h"
#include "platform/win32/wmi.h"

namespace win32 {
namespace {

using platform::ProcessStartWatch;

constexpr const wchar_t* kCreationQuery =
    L"SELECT * FROM __InstanceCreationEvent WITHIN 1 WHERE TargetInstance ISA 'Win32_Process'";

std::string failure(const char* step, HRESULT result) {
  return std::string(step) + ": " + hresult_text(result);
}

std::optional<std::string> text_of(IWbemClassObject& object, const wchar_t* name) {
  Variant value;
  if (FAILED(object.Get(name, 0, value.put(), nullptr, nullptr)) || value.get().vt != VT_BSTR ||
      value.get().bstrVal == nullptr) {
    return std::nullopt;
  }
  return to_utf8(value.get().bstrVal);
}

class WmiStartWatch final : public ProcessStartWatch {
 public:
  WmiStartWatch() : com_(COINIT_MULTITHREADED) {}

  // Connects to root\cimv2 and subscribes; the reason on failure.
  std::string subscribe() {
    if (!com_.usable()) return failure("CoInitializeEx", com_.result());
    if (std::string error; !connect_cimv2(services_, error)) return error;
    HRESULT result = S_OK;
    const Bstr language(L"WQL");
    const Bstr query(kCreationQuery);
    result = services_->ExecNotificationQuery(language.get(), query.get(),
                                              WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY,
                                              nullptr, events_.put());
    if (FAILED(result)) return failure("ExecNotificationQuery", result);
    return {};
  }

  [[nodiscard]] Next next(std::chrono::milliseconds timeout) override {
    ComPtr<IWbemClassObject> event;
    ULONG returned = 0;
    const auto wait = static_cast<long>(std::min<std::chrono::milliseconds::rep>(
        std::max<std::chrono::milliseconds::rep>(timeout.count(), 0), LONG_MAX));
    const HRESULT result = events_->Next(wait, 1, event.put(), &returned);
    if (result == WBEM_S_TIMEDOUT) return {};
    if (FAILED(result) || returned == 0) return {Status::failed, {}, failure("Next", result)};
    return started(*event.get());
  }

 private:
  static Next started(IWbemClassObject& event) {
    Variant target;
    ComPtr<IWbemClassObject> process;
    if (FAILED(event.Get(L"TargetInstance", 0, target.put(), nullptr, nullptr)) ||
        target.get().vt != VT_UNKNOWN || target.get().punkVal == nullptr ||
        FAILED(target.get().punkVal->QueryInterface(IID_IWbemClassObject, process.put_void()))) {
      return {Status::failed, {}, "the event carries no process"};
    }
    Next next{Status::started, {}, {}};
    Variant pid;
    if (SUCCEEDED(process->Get(L"ProcessId", 0, pid.put(), nullptr, nullptr)) &&
        (pid.get().vt == VT_I4 || pid.get().vt == VT_UI4)) {
      next.process.pid = pid.get().vt == VT_I4 ? static_cast<std::uint32_t>(pid.get().lVal)
                                               : static_cast<std::uint32_t>(pid.get().ulVal);
    }
    next.process.name = text_of(*process.get(), L"Name").value_or("");
    next.process.path = text_of(*process.get(), L"ExecutablePath");
    return next;
  }

  ComApartment com_;
  ComPtr<IWbemServices> services_;
  ComPtr<IEnumWbemClassObject> events_;
};

}  // namespace

platform::WatchOutcome watch_process_starts_through_wmi() {
  auto watch = std::make_unique<WmiStartWatch>();
  if (std::string error = watch->subscribe(); !error.empty()) return {nullptr, std::move(error)};
  return {std::move(watch), {}};
}

}  // namespace win32
