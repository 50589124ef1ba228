#include "views/shadow_profile_setup.h"

#include <exception>
#include <initializer_list>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <spdlog/logger.h>
#include <QWidget>

#include "translations/translations.h"
#include "views/snack_bar.h"
#include "views/ui_helpers.h"
#include "views/view_context.h"

namespace views {
namespace {

constexpr std::chrono::milliseconds kReportTime{5000};

std::string text_of(const TextLookup& get_text, std::string_view key, std::string_view lang) {
  return std::string(get_text(key, lang));
}

// Runs one step; a failure is logged as a warning with the step's prefix and the set-up goes on.
template <class Step>
void guarded(spdlog::logger& logger, const char* prefix, Step step) {
  try {
    step();
  } catch (const std::exception& e) {
    logger.warn("{}{}", prefix, e.what());
  }
}

}  // namespace

const optimizers::OptionsRecord& shadow_first_run_options() {
  static const optimizers::OptionsRecord record{{
      {"quick_gamemode", true},
      {"quick_fullscreen", true},
      {"quick_gamebar", true},
      {"quick_background_apps", true},
      {"quick_transparency", true},
      {"quick_visual", true},
      {"quick_animations", true},
      {"quick_hwaccel", true},
      {"quick_advertising", true},
      {"quick_feedback", true},
      {"quick_notifications", true},
      {"quick_power", false},
      {"quick_cpu_priority", false},
      {"quick_nagle", false},
      {"quick_tcp", false},
      {"quick_network_throttling", false},
      {"quick_prefetch", false},
  }};
  return record;
}

std::vector<std::string> run_shadow_profile_setup(utils::ShadowProfile& profile,
                                                  optimizers::Torvane& engine,
                                                  const TextLookup& get_text, std::string_view lang,
                                                  spdlog::logger& logger) {
  std::vector<std::string> report;
  const auto add =
      [&](std::string_view key,
          std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
        report.push_back(translations::fill_placeholders(text_of(get_text, key, lang), values));
      };
  guarded(logger, "Shadow temp cleanup: ", [&] {
    const auto [items, mb] = profile.cleanup_temp_files();
    if (items > 0) add("shadow_temp_cleaned", {{"mb", std::to_string(mb)}});
  });
  if (!profile.is_first_run_in_shadow()) return report;

  logger.info("Shadow Profile first run — applying gaming optimizations");
  guarded(logger, "Shadow quick optimize: ", [&] {
    const auto result = engine.quick_optimize_apply_only(shadow_first_run_options());
    add("shadow_auto_optimized", {{"count", std::to_string(result.applied.size())}});
  });
  const struct {
    const char* prefix;
    std::string_view key;
    utils::ActionResult (utils::ShadowProfile::*step)();
  } steps[] = {
      {"Shadow gaming theme: ", "shadow_gaming_theme", &utils::ShadowProfile::apply_gaming_theme},
      {"Shadow mouse accel: ", "shadow_mouse_accel_disabled",
       &utils::ShadowProfile::disable_mouse_acceleration},
      {"Shadow sticky keys: ", "shadow_sticky_keys_disabled",
       &utils::ShadowProfile::disable_sticky_keys},
  };
  for (const auto& [prefix, key, step] : steps) {
    guarded(logger, prefix, [&] {
      const auto [done, message] = (profile.*step)();
      if (done) {
        add(key, {});
      } else {
        logger.warn("{}{}", prefix, message);
      }
    });
  }
  guarded(logger, "Shadow launcher shortcuts: ", [&] {
    const auto [count, names] = profile.create_launcher_shortcuts();
    if (count > 0) {
      add("shadow_launchers_created",
          {{"count", std::to_string(count)}, {"names", fmt::format("{}", fmt::join(names, ", "))}});
    }
  });
  profile.mark_shadow_optimized();
  logger.info("Shadow Profile first-run setup complete");
  return report;
}

void _shadow_profile_setup(ViewContext& ctx) {
  try {
    if (ctx.shadow_profile == nullptr) return;
    const std::string lang = ctx.get_lang();
    const auto report = run_shadow_profile_setup(*ctx.shadow_profile, ctx.optimizer, ctx.get_text,
                                                 lang, *ctx.logger);
    if (report.empty()) return;
    const QString text = to_qstring(fmt::format("{}", fmt::join(report, " | ")));
    post_to_ui(ctx.page, [page = ctx.page, text, &colors = ctx.colors] {
      show_snack_bar(page, text, colors, kReportTime);
    });
  } catch (const std::exception& e) {
    ctx.logger->error("Shadow Profile setup error: {}", e.what());
  }
}

}  // namespace views
