/*
 * Reads and requests the system timer resolution, sleeps, reads the performance counter and raises
 * the calling thread's priority for a while. The constructor looks up the two ntdll functions
 * once; the resolution methods answer nullopt if theirs was not found. A boost lasts as long as
 * the object returned for it.
 */
#include "platform/win32/timer.h"

#include <windows.h>

namespace win32 {
namespace {

class ThreadPriorityBoost final : public platform::PriorityBoost {
 public:
  explicit ThreadPriorityBoost(int previous) : previous_(previous) {}
  // Acts on the thread that runs the destructor, so a boost must be destroyed on the thread that
  // asked for it.
  ~ThreadPriorityBoost() override { ::SetThreadPriority(::GetCurrentThread(), previous_); }
  ThreadPriorityBoost(const ThreadPriorityBoost&) = delete;
  ThreadPriorityBoost& operator=(const ThreadPriorityBoost&) = delete;

 private:
  int previous_;
};

template <class Function>
Function ntdll_function(const char* name) {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  if (ntdll == nullptr) return nullptr;
  // GetProcAddress answers a generic function pointer; the cast names the real signature.
  return reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(ntdll, name)));
}

}  // namespace

Timer::Timer()
    : query_(ntdll_function<QueryFunction>("NtQueryTimerResolution")),
      set_(ntdll_function<SetFunction>("NtSetTimerResolution")) {}

std::optional<platform::TimerQuery> Timer::query_timer_resolution() {
  if (query_ == nullptr) return std::nullopt;
  ULONG coarsest = 0;
  ULONG finest = 0;
  ULONG current = 0;
  // Resolutions are in units of 100 ns, so the coarsest is the largest number: 156250 is 15.625 ms
  // and 5000 is 0.5 ms. The status is handed on for the caller to check.
  const long status = query_(&coarsest, &finest, &current);
  return platform::TimerQuery{static_cast<std::int32_t>(status), coarsest, finest, current};
}

std::optional<platform::TimerSet> Timer::set_timer_resolution(std::uint32_t desired, bool set) {
  if (set_ == nullptr) return std::nullopt;
  ULONG current = 0;
  // With `set` false the call withdraws the process's earlier request.
  const long status = set_(desired, set ? TRUE : FALSE, &current);
  return platform::TimerSet{static_cast<std::int32_t>(status), current};
}

void Timer::sleep_ms(std::uint32_t ms) { ::Sleep(ms); }

std::int64_t Timer::performance_counter() {
  LARGE_INTEGER counter{};
  ::QueryPerformanceCounter(&counter);
  return counter.QuadPart;
}

std::int64_t Timer::performance_frequency() {
  LARGE_INTEGER frequency{};
  ::QueryPerformanceFrequency(&frequency);
  // In ticks per second: a counter difference of 5,000,000 at a frequency of 10,000,000 is half a
  // second.
  return frequency.QuadPart;
}

std::unique_ptr<platform::PriorityBoost> Timer::boost_thread_priority() {
  const HANDLE thread = ::GetCurrentThread();
  const int previous = ::GetThreadPriority(thread);
  if (previous == THREAD_PRIORITY_ERROR_RETURN) return nullptr;
  // HIGHEST is tried only if TIME_CRITICAL is refused.
  if (!::SetThreadPriority(thread, THREAD_PRIORITY_TIME_CRITICAL) &&
      !::SetThreadPriority(thread, THREAD_PRIORITY_HIGHEST)) {
    return nullptr;
  }
  return std::make_unique<ThreadPriorityBoost>(previous);
}

}  // namespace win32
