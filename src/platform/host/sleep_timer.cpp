#include "platform/host/sleep_timer.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace host {
namespace {

class SchedulingBoost final : public platform::PriorityBoost {
 public:
  SchedulingBoost(int policy, sched_param param) : policy_(policy), param_(param) {}
  ~SchedulingBoost() override { pthread_setschedparam(pthread_self(), policy_, &param_); }
  SchedulingBoost(const SchedulingBoost&) = delete;
  SchedulingBoost& operator=(const SchedulingBoost&) = delete;

 private:
  int policy_;
  sched_param param_;
};

class NiceBoost final : public platform::PriorityBoost {
 public:
  NiceBoost(pid_t thread, int nice) : thread_(thread), nice_(nice) {}
  ~NiceBoost() override { setpriority(PRIO_PROCESS, static_cast<id_t>(thread_), nice_); }
  NiceBoost(const NiceBoost&) = delete;
  NiceBoost& operator=(const NiceBoost&) = delete;

 private:
  pid_t thread_;
  int nice_;
};

class NoBoost final : public platform::PriorityBoost {};

}  // namespace

void SleepTimer::sleep_ms(std::uint32_t ms) {
  timespec wanted{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1'000'000L};
  timespec left{};
  while (clock_nanosleep(CLOCK_MONOTONIC, 0, &wanted, &left) == EINTR) wanted = left;
}

std::int64_t SleepTimer::performance_counter() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

std::int64_t SleepTimer::performance_frequency() { return 1'000'000'000; }

std::unique_ptr<platform::PriorityBoost> SleepTimer::boost_thread_priority() {
  int policy = 0;
  sched_param previous{};
  if (pthread_getschedparam(pthread_self(), &policy, &previous) == 0) {
    sched_param fifo{};
    fifo.sched_priority = sched_get_priority_max(SCHED_FIFO);
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &fifo) == 0) {
      return std::make_unique<SchedulingBoost>(policy, previous);
    }
  }
  // Per thread on Linux: setpriority with the thread's id.
  const auto thread = static_cast<pid_t>(syscall(SYS_gettid));
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(thread));
  if (errno == 0 && setpriority(PRIO_PROCESS, static_cast<id_t>(thread), -20) == 0) {
    return std::make_unique<NiceBoost>(thread, nice);
  }
  return std::make_unique<NoBoost>();
}

}  // namespace host
