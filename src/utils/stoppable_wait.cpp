#include "utils/stoppable_wait.h"

#include <condition_variable>
#include <mutex>

namespace utils {

bool RealStoppableWait::wait(std::stop_token stop, std::chrono::nanoseconds duration) {
  std::mutex lock;  // nothing is shared: the condition only waits for the stop request
  std::condition_variable_any woken;
  std::unique_lock guard(lock);
  (void)woken.wait_for(guard, stop, duration, [] { return false; });
  return !stop.stop_requested();
}

}  // namespace utils
