#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <spdlog/logger.h>

#include "utils/app_state.h"
#include "views/option_records.h"
#include "views/switch_cache.h"
#include "views/ui_helpers.h"
#include "views/view_context.h"

namespace views {

// One switch page as its synchronisation sees it.
struct SwitchPageBinding {
  std::string view_name;    // in the log lines: "quick optimize"
  std::string cached_name;  // in the cached-state apply's line: "debloat" for "nuclear"
  std::optional<utils::SwitchStates> utils::AppState::*cache = nullptr;
  double utils::AppState::*cache_time = nullptr;
  OptionRecord* options = nullptr;
  std::shared_ptr<RowList> rows;
  std::function<utils::SwitchStates()> get_states_func;  // the engine's probe of the page
};

// A switch page's record and switches brought into line with the live system state, and the
// page's share of the switch-state caches. Every read-test-write of the cache pair and every
// write of the record holds state_lock; the probe never runs under it.
class SwitchSynchroniser {
 public:
  SwitchSynchroniser(utils::AppState& state, SwitchPageBinding binding,
                     std::function<double()> wall_seconds, std::chrono::seconds cache_ttl,
                     std::shared_ptr<spdlog::logger> logger);

  // UI thread, when the page is shown: while all three cache pairs are fresh, this page's map
  // goes into the record and the switches; answers whether it did (an absent or empty map
  // answers false, and the frame then starts the background synchronisation).
  bool apply_cached_on_show();

  // Any thread but the UI thread: takes the page's cached map while it is fresh and non-empty
  // (unless forced), else probes and stores the answer with the time taken before the probe;
  // copies the map into the record and answers the UI step that sets the switches from that
  // copy. Of overlapping synchronisations of the page, one that finds a newer one already
  // stored changes nothing, and its UI step (like any older one) sets nothing. Never throws.
  UiStep sync_switches_generic(bool force_refresh = false);

  // Under state_lock: the page's map becomes none, its time stays.
  void drop_cache();

  [[nodiscard]] const SwitchPageBinding& binding() const noexcept { return binding_; }

 private:
  utils::AppState& state_;
  const SwitchPageBinding binding_;
  const std::function<double()> wall_seconds_;
  const std::chrono::seconds cache_ttl_;
  std::shared_ptr<spdlog::logger> logger_;
  std::atomic<std::uint64_t> started_{0};
  std::uint64_t stored_ = 0;  // the newest synchronisation that stored; under state_lock
};

// The wall clock in seconds since the epoch; the system's when `clock` is null.
[[nodiscard]] std::function<double()> wall_seconds_of(platform::Clock* clock);

}  // namespace views
