#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "optimizers/optimizer.h"
#include "utils/shadow_profile.h"

namespace spdlog {
class logger;
}  // namespace spdlog

namespace views {

struct ViewContext;

using TextLookup = std::function<std::string_view(std::string_view key, std::string_view lang)>;

// The engine record of the first run: eleven Quick tweaks on, the machine-wide six off (and
// privacy_cortana left out, which counts as off).
[[nodiscard]] const optimizers::OptionsRecord& shadow_first_run_options();

// The set-up inside the gaming account, on the calling thread: the temporary-file clean-up at
// every start, and at the first start the account's tuning. The engine run of the first start
// only turns on what is wanted: it never restores a tweak, so nothing machine-wide that the
// main account set is undone. Each step is guarded on its own. Answers the report's texts in
// `lang`, in order.
[[nodiscard]] std::vector<std::string> run_shadow_profile_setup(utils::ShadowProfile& profile,
                                                                optimizers::Torvane& engine,
                                                                const TextLookup& get_text,
                                                                std::string_view lang,
                                                                spdlog::logger& logger);

// The shell's start-up set-up: the steps above, then their report joined by " | " in a snack
// bar on the page for 5000 ms when there is any. For a daemon thread; never raises.
void _shadow_profile_setup(ViewContext& ctx);

}  // namespace views
