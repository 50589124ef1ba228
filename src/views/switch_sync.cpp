/*
 * Keeps a page's option record and switches in step with states probed from the system, using a
 * cache with a time limit. A synchronisation takes cached or fresh states, merges them into the
 * record under the state lock and returns a step that updates the widgets. Runs may overlap, so
 * each has a number and an older one gives way to a newer.
 */
#include "views/switch_sync.h"

#include <exception>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "platform/clock.h"

namespace views {
namespace {

// Doubled braces print as literal ones: a on and b off give {'a': True, 'b': False}.
std::string states_text(const utils::SwitchStates& states) {
  std::vector<std::string> parts;
  for (const auto& [key, on] : states) {
    parts.push_back(fmt::format("'{}': {}", key, on ? "True" : "False"));
  }
  return fmt::format("{{{}}}", fmt::join(parts, ", "));
}

}  // namespace

std::function<double()> wall_seconds_of(platform::Clock* clock) {
  return [clock] {
    const auto now = clock ? clock->wall_now() : std::chrono::system_clock::now();
    return std::chrono::duration<double>(now.time_since_epoch()).count();
  };
}

SwitchSynchroniser::SwitchSynchroniser(utils::AppState& state, SwitchPageBinding binding,
                                       std::function<double()> wall_seconds,
                                       std::chrono::seconds cache_ttl,
                                       std::shared_ptr<spdlog::logger> logger)
    : state_(state),
      binding_(std::move(binding)),
      wall_seconds_(std::move(wall_seconds)),
      cache_ttl_(cache_ttl),
      logger_(std::move(logger)) {}

// All three pages' cache times must be fresh, though only this page's states are applied.
bool SwitchSynchroniser::apply_cached_on_show() {
  const double now = wall_seconds_();
  std::lock_guard guard(state_.state_lock);
  for (const double time :
       {state_.cache_time_quick, state_.cache_time_full, state_.cache_time_debloat}) {
    if (!utils::is_cache_fresh(time, now)) return false;
  }
  return apply_cached_state(state_.*binding_.cache, *binding_.options, *binding_.rows,
                            binding_.cached_name);
}

UiStep SwitchSynchroniser::sync_switches_generic(bool force_refresh) {
  // If run 2 stores its states while run 1 is still probing, run 1 finds stored_ at 2, above its
  // own 1, and drops its result.
  const std::uint64_t mine = ++started_;
  const std::string& name = binding_.view_name;
  try {
    const double now = wall_seconds_();
    std::optional<utils::SwitchStates> states;
    {
      std::lock_guard guard(state_.state_lock);
      const auto& cached = state_.*binding_.cache;
      const double age = now - state_.*binding_.cache_time;
      if (!force_refresh && cached && !cached->empty() &&
          age < std::chrono::duration<double>(cache_ttl_).count()) {
        states = cached;
        logger_->info("Using cached {} states", name);
      }
    }
    if (!states) {
      logger_->info("Syncing {} switches with system state...", name);
      // Probed without the lock, so other threads can use the state meanwhile.
      utils::SwitchStates probed = binding_.get_states_func();
      std::lock_guard guard(state_.state_lock);
      if (stored_ > mine) {
        logger_->info("{} synchronisation overtaken by a newer one; its states are dropped", name);
        return {};
      }
      state_.*binding_.cache = probed;
      state_.*binding_.cache_time = now;
      states = std::move(probed);
    }
    OptionRecord copy;
    {
      std::lock_guard guard(state_.state_lock);
      // Checked again because the lock was released in between.
      if (stored_ > mine) return {};
      stored_ = mine;
      for (const auto& [key, on] : *states) (*binding_.options)[key] = on;
      copy = *binding_.options;
    }
    logger_->info("{} switches synced: {}", name, states_text(*states));
    // The step holds this object's address, so the synchroniser must outlive it. It does nothing
    // once another run has stored.
    return [this, mine, copy = std::move(copy)] {
      {
        std::lock_guard guard(state_.state_lock);
        if (stored_ != mine) return;
      }
      set_row_switches(*binding_.rows, copy);
    };
  } catch (const std::exception& e) {
    logger_->error("Failed to sync {} switches: {}", name, e.what());
    return {};
  }
}

// An empty cache is enough to force a probe; the time can stay.
void SwitchSynchroniser::drop_cache() {
  std::lock_guard guard(state_.state_lock);
  state_.*binding_.cache = std::nullopt;
}

}  // namespace views
