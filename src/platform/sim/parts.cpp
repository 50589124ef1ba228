/*
 * Chooses the machine's time source, connects the sandbox to the admin flag and guards the
 * environment with a mutex.
 */
#include "platform/sim/parts.h"

namespace sim {
namespace {

std::shared_ptr<TimeBase> make_time(platform::Clock* clock, platform::Sleeper* sleeper) {
  auto time = std::make_shared<TimeBase>();
  if (!clock) {
    time->own = std::make_shared<VirtualClock>();
    clock = time->own.get();
  }
  if (!sleeper) sleeper = dynamic_cast<platform::Sleeper*>(clock);
  if (!sleeper) {
    // Reached only with an injected clock that cannot sleep, since a VirtualClock is itself a
    // Sleeper.
    time->own = std::make_shared<VirtualClock>();
    sleeper = time->own.get();
  }
  time->clock = clock;
  time->sleeper = sleeper;
  return time;
}

}  // namespace

Parts::Parts(std::filesystem::path sandbox, platform::Clock* clock, platform::Sleeper* sleeper)
    : time(make_time(clock, sleeper)), files(std::move(sandbox)) {
  // Capturing this is sound because the mutex member keeps Parts from being copied or moved.
  files.set_admin_test([this] { return settings.admin(); });
}

Environment Parts::environment() const {
  std::lock_guard guard(environment_mutex_);
  return environment_;
}

void Parts::set_environment(Environment environment) {
  std::lock_guard guard(environment_mutex_);
  environment_ = std::move(environment);
}

}  // namespace sim
