#include "platform/sim/sim_timer.h"

#include "platform/sim/state/process_table.h"

namespace sim {
namespace {

constexpr std::string_view kKernelKey =
    R"(SYSTEM\CurrentControlSet\Control\Session Manager\kernel)";
// Windows counts its performance counter at 10 MHz.
constexpr std::int64_t kCounterFrequency = 10'000'000;

class NoBoost final : public platform::PriorityBoost {};

}  // namespace

bool global_timer_requests(RegistryStore& store) {
  const auto value =
      store.read(platform::Hive::local_machine, kKernelKey, "GlobalTimerResolutionRequests");
  return value.ok() && value.value.as<std::uint32_t>() == 1u;
}

std::optional<platform::TimerQuery> SimTimer::query_timer_resolution() {
  if (!parts_.timer.available()) return std::nullopt;
  return parts_.timer.query();
}

std::optional<platform::TimerSet> SimTimer::set_timer_resolution(std::uint32_t desired, bool set) {
  if (!parts_.timer.available()) return std::nullopt;
  return parts_.timer.request(kOwnPid, desired, set);
}

void SimTimer::sleep_ms(std::uint32_t ms) {
  if (host_) {
    host_->sleep_ms(ms);
    return;
  }
  parts_.time->sleeper->sleep_for(
      parts_.timer.sleep_duration(kOwnPid, ms, global_timer_requests(parts_.store)));
}

std::int64_t SimTimer::performance_counter() {
  if (host_) return host_->performance_counter();
  const auto since_epoch = parts_.time->clock->now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count() /
         (1'000'000'000 / kCounterFrequency);
}

std::int64_t SimTimer::performance_frequency() {
  return host_ ? host_->performance_frequency() : kCounterFrequency;
}

std::unique_ptr<platform::PriorityBoost> SimTimer::boost_thread_priority() {
  if (host_) return host_->boost_thread_priority();
  return std::make_unique<NoBoost>();
}

}  // namespace sim
