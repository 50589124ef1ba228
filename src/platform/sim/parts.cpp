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
  files.set_admin_test([this] { return settings.admin(); });
}

}  // namespace sim
