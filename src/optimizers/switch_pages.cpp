#include <array>
#include <future>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "optimizers/optimizer.h"
#include "utils/logging.h"

namespace optimizers {
namespace {

auto logger() { return utils::get_logger("optimizers.optimizer"); }

template <auto Method>
bool call(Torvane& engine) {
  return (engine.*Method)();
}

// Expands to a row whose probe, applier and restorer are engine methods without arguments.
#define TRV_ROW(key, probe, apply_label, applier, restore_label, restorer)              \
  SwitchRow {                                                                          \
    key, &call<&Torvane::probe>, apply_label, &call<&Torvane::applier>, restore_label, \
        &call<&Torvane::restorer>                                                      \
  }

const auto kQuickRows = std::to_array<SwitchRow>({
    TRV_ROW("quick_gamemode", _is_game_mode_enabled, "Enabling Game Mode...", _enable_game_mode,
            "Disabling Game Mode...", _disable_game_mode),
    TRV_ROW("quick_transparency", _is_transparency_disabled, "Disabling transparency effects...",
            _disable_transparency, "Restoring transparency effects...", _restore_transparency),
    TRV_ROW("quick_visual", _is_visual_effects_optimized, "Optimizing visual effects...",
            _optimize_visual_effects, "Restoring visual effects...", _restore_visual_effects),
    TRV_ROW("quick_fullscreen", _is_fullscreen_optimizations_disabled,
            "Disabling fullscreen optimizations...", _disable_fullscreen_optimizations,
            "Restoring fullscreen optimizations...", _restore_fullscreen_optimizations),
    TRV_ROW("quick_cpu_priority", _is_cpu_priority_optimized,
            "Optimizing CPU priority for gaming...", _optimize_cpu_priority,
            "Restoring CPU priority...", _restore_cpu_priority),
    TRV_ROW("quick_gamebar", _is_game_bar_disabled, "Disabling Game Bar...", _disable_game_bar,
            "Restoring Game Bar...", _restore_game_bar),
    TRV_ROW("quick_background_apps", _is_background_apps_disabled, "Disabling background apps...",
            _disable_background_apps, "Restoring background apps...", _restore_background_apps),
    TRV_ROW("quick_animations", _is_animations_disabled, "Disabling animations...",
            _disable_animations, "Restoring animations...", _restore_animations),
    TRV_ROW("quick_hwaccel", _is_hwaccel_enabled, "Enabling hardware acceleration...",
            _enable_hardware_acceleration, "Disabling hardware acceleration...",
            _disable_hardware_acceleration),
});

const auto kFullRows = std::to_array<SwitchRow>({
    TRV_ROW("gaming_presence_writer", _is_gamebar_presence_writer_disabled,
            "Disabling GameBar Presence Writer...", _disable_gamebar_presence_writer,
            "Restoring GameBar Presence Writer...", _restore_gamebar_presence_writer),
    TRV_ROW("gaming_focus_assist", _is_focus_assist_gaming_enabled,
            "Enabling Focus Assist Gaming mode...", _enable_focus_assist_gaming,
            "Restoring Focus Assist defaults...", _restore_focus_assist),
});

const std::array<SwitchRow, 0> kDebloatRows{};

#undef TRV_ROW

// Debloat rows offered only on Windows 11.
constexpr std::array<std::string_view, 2> kWin11OnlyKeys = {"disable_copilot", "disable_recall"};

std::string states_text(const SwitchStates& states) {
  std::vector<std::string> parts;
  for (const auto& [key, on] : states) parts.push_back(fmt::format("'{}': {}", key, on ? "True" : "False"));
  return "{" + fmt::format("{}", fmt::join(parts, ", ")) + "}";
}

}  // namespace

std::span<const SwitchRow> page_table(SwitchPage page) {
  switch (page) {
    case SwitchPage::quick:
      return kQuickRows;
    case SwitchPage::full:
      return kFullRows;
    case SwitchPage::debloat:
      break;
  }
  return kDebloatRows;
}

FixOperation find_fix(std::string_view fix_action) {
  for (const SwitchPage page : {SwitchPage::quick, SwitchPage::full, SwitchPage::debloat}) {
    for (const SwitchRow& row : page_table(page)) {
      if (row.key == fix_action) return row.applier;
    }
  }
  return nullptr;
}

std::vector<const SwitchRow*> Torvane::switch_rows(SwitchPage page) {
  std::vector<const SwitchRow*> rows;
  const bool win11 = version_.is_win11();
  for (const SwitchRow& row : page_table(page)) {
    const bool win11_only =
        std::find(kWin11OnlyKeys.begin(), kWin11OnlyKeys.end(), row.key) != kWin11OnlyKeys.end();
    if (win11 || !win11_only) rows.push_back(&row);
  }
  return rows;
}

SwitchStates Torvane::probe_page(SwitchPage page) {
  const auto rows = switch_rows(page);
  // One worker per probe, so the page takes about as long as its slowest probe.
  std::vector<std::future<bool>> answers;
  answers.reserve(rows.size());
  for (const SwitchRow* row : rows) {
    answers.push_back(std::async(std::launch::async, [this, row] { return row->probe(*this); }));
  }
  SwitchStates states;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string key(rows[i]->key);
    try {
      states[key] = answers[i].get();
    } catch (const std::exception& e) {
      logger()->warn("Check {} failed: {}", key, e.what());
      states[key] = false;
    }
  }
  return states;
}

SwitchStates Torvane::get_quick_optimize_states() {
  logger()->info("Getting quick optimize states...");
  auto states = probe_page(SwitchPage::quick);
  logger()->info("Quick optimize states: {}", states_text(states));
  return states;
}

SwitchStates Torvane::get_full_optimize_states() {
  logger()->info("Getting full optimize states...");
  auto states = probe_page(SwitchPage::full);
  logger()->info("Full optimize states: {}", states_text(states));
  return states;
}

SwitchStates Torvane::get_nuclear_service_states() {
  logger()->info("Getting nuclear service states...");
  auto states = probe_page(SwitchPage::debloat);
  logger()->info("Nuclear service states retrieved: {}", states_text(states));
  return states;
}

std::vector<LabelledAction> Torvane::plan_actions(SwitchPage page, const OptionsRecord& options,
                                                  const SwitchStates& states) {
  std::vector<LabelledAction> actions;
  for (const SwitchRow* row : switch_rows(page)) {
    const bool wanted = options.wanted(row->key);
    const auto probed = states.find(row->key);
    const bool in_force = probed != states.end() && probed->second;
    if (wanted && !in_force && row->key == "system_bcd_tweaks" && version_.is_win10()) {
      logger()->warn("BCD tweaks skipped in apply phase (Win10)");
    } else if (wanted && !in_force) {
      actions.push_back({std::string(row->apply_label), [this, row] { return row->applier(*this); }});
    } else if (!wanted && in_force) {
      actions.push_back({std::string(row->restore_label), [this, row] { return row->restorer(*this); }});
    }
  }
  return actions;
}

OptimizationResult Torvane::run_page(SwitchPage page, const OptionsRecord& options,
                                     const ProgressCallback& progress_callback) {
  const SwitchStates states = page == SwitchPage::quick  ? get_quick_optimize_states()
                              : page == SwitchPage::full ? get_full_optimize_states()
                                                         : get_nuclear_service_states();
  logger()->info("Current states: {}", states_text(states));
  auto actions = plan_actions(page, options, states);
  if (actions.empty()) {
    logger()->info("No actions needed - no state changes detected");
    OptimizationResult result;
    result.message = "No changes needed";
    return result;
  }
  std::vector<std::string> labels;
  for (const auto& action : actions) labels.push_back(action.label);
  logger()->info("Actions to execute: [{}]", fmt::join(labels, ", "));
  return _execute_actions(actions, progress_callback);
}

OptimizationResult Torvane::quick_optimize_bidirectional(const OptionsRecord& options,
                                                         const ProgressCallback& progress_callback) {
  logger()->info("Quick optimize bidirectional with options: {}", states_text(options.values));
  return run_page(SwitchPage::quick, options, progress_callback);
}

OptimizationResult Torvane::full_optimize_bidirectional(const OptionsRecord& options,
                                                        const ProgressCallback& progress_callback) {
  logger()->info("Full optimize bidirectional with options: {}", states_text(options.values));
  return run_page(SwitchPage::full, options, progress_callback);
}

OptimizationResult Torvane::nuclear_optimize(const OptionsRecord& options,
                                             const ProgressCallback& progress_callback) {
  logger()->info("Nuclear optimize with options: {}", states_text(options.values));
  return run_page(SwitchPage::debloat, options, progress_callback);
}

}  // namespace optimizers
