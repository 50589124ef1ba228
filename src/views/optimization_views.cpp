#include "views/optimization_views.h"

#include <array>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "views/debloat_catalogue.h"
#include "views/full_catalogue.h"
#include "views/icons.h"
#include "views/quick_catalogue.h"

namespace views {
namespace {

using utils::AppState;
using utils::COLORS;

SwitchPageBinding binding(std::string view_name, std::string cached_name,
                          std::optional<utils::SwitchStates> AppState::*cache,
                          double AppState::*cache_time) {
  return {.view_name = std::move(view_name),
          .cached_name = std::move(cached_name),
          .cache = cache,
          .cache_time = cache_time};
}

// The gaming account's form of the Full page and the texts its re-text changes.
class FullNotice {
 public:
  FullNotice(const ViewContext& ctx, const std::string& lang) {
    const utils::ColorTable& colors = ctx.colors;
    widget_ = new QWidget;
    widget_->setObjectName(QStringLiteral("full_optimize_notice"));
    widget_->setStyleSheet(
        QStringLiteral("QLabel#notice_title, QLabel#notice_title_icon { color: %1; }"
                       "QLabel#notice_title { font-size: 24px; font-weight: bold; }"
                       "QFrame#notice_box { background-color: %2; border-radius: 12px; }"
                       "QLabel#notice_block, QLabel#notice_heading { color: #FFA500; }"
                       "QLabel#notice_heading { font-size: 20px; font-weight: bold; }"
                       "QLabel#notice_message { color: %3; font-size: 15px; }"
                       "QFrame#notice_card { background-color: %4; border-radius: 8px; }"
                       "QLabel#notice_what { color: %5; font-size: 14px; font-weight: bold; }"
                       "QLabel#notice_suggestion { color: %3; font-size: 13px; }")
            .arg(css_color(colors.text_muted), css_color(colors.bg_dark),
                 css_color(colors.text_secondary), css_color(colors.bg_card),
                 css_color(colors.text_primary)));
    auto* column = new QVBoxLayout(widget_);
    column->setAlignment(Qt::AlignCenter);
    auto* title_row = new QHBoxLayout;
    title_row->setSpacing(10);
    title_row->addStretch(1);
    QLabel* icon = make_icon_label("rocket_launch", 30);
    icon->setObjectName(QStringLiteral("notice_title_icon"));
    title_row->addWidget(icon);
    title_ = label("notice_title");
    title_row->addWidget(title_);
    title_row->addStretch(1);
    column->addLayout(title_row);
    column->addSpacing(20);

    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("notice_box"));
    auto* inner = new QVBoxLayout(box);
    inner->setContentsMargins(30, 30, 30, 30);
    inner->setSpacing(0);
    QLabel* block = make_icon_label("block", 50);
    block->setObjectName(QStringLiteral("notice_block"));
    inner->addWidget(block, 0, Qt::AlignHCenter);
    inner->addSpacing(15);
    heading_ = label("notice_heading", true);
    inner->addWidget(heading_);
    inner->addSpacing(10);
    message_ = label("notice_message", true);
    inner->addWidget(message_);
    inner->addSpacing(20);
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("notice_card"));
    auto* card_column = new QVBoxLayout(card);
    card_column->setContentsMargins(15, 15, 15, 15);
    card_column->setSpacing(2);
    what_ = label("notice_what");
    card_column->addWidget(what_);
    card_column->addSpacing(8);
    for (QLabel*& suggestion : suggestions_) {
      suggestion = label("notice_suggestion");
      card_column->addWidget(suggestion);
    }
    inner->addWidget(card);
    column->addWidget(box);
    retext(ctx, lang);
  }

  [[nodiscard]] QWidget* widget() const { return widget_; }

  void retext(const ViewContext& ctx, const std::string& lang) {
    auto text = [&](std::string_view key) { return to_qstring(ctx.get_text(key, lang)); };
    title_->setText(text("full_optimize"));
    heading_->setText(text("not_available_shadow"));
    message_->setText(text("shadow_profile_message"));
    what_->setText(text("what_you_can_do"));
    constexpr std::array<std::string_view, 3> kSuggestions = {
        "shadow_suggestion_quick", "shadow_suggestion_booster", "shadow_suggestion_switch"};
    for (std::size_t i = 0; i < kSuggestions.size(); ++i) {
      suggestions_[i]->setText(text(kSuggestions[i]));
    }
  }

 private:
  static QLabel* label(const char* name, bool centred = false) {
    auto* label = new QLabel;
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(true);
    if (centred) label->setAlignment(Qt::AlignCenter);
    return label;
  }

  QWidget* widget_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* heading_ = nullptr;
  QLabel* message_ = nullptr;
  QLabel* what_ = nullptr;
  std::array<QLabel*, 3> suggestions_{};
};

constexpr std::string_view kBootSettingsKey = "system_bcd_tweaks";

// The record of the run that brings the bloatware back, made on the run's worker: the live
// state as last read (read afresh when the cache holds none), with only the removal off, so
// switches flipped and not applied stay as they are in Windows.
std::function<OptionRecord()> bloatware_restore_record(SwitchPage& page) {
  return [&page] {
    ViewContext& ctx = page.ctx();
    OptionRecord record;
    std::optional<utils::SwitchStates> live;
    {
      std::lock_guard guard(ctx.state_lock);
      record = page.options();
      live = ctx.state.cache_debloat;
    }
    if (!live || live->empty()) live = ctx.optimizer.get_nuclear_service_states();
    for (const auto& [key, on] : *live) record[key] = on;
    record[std::string(kBloatwareKey)] = false;
    return record;
  };
}

// Whether the bloatware is removed, as last read; removed when it was never read, since the
// record only asks to restore what it holds as removed.
bool bloatware_live_state(SwitchPage& page) {
  ViewContext& ctx = page.ctx();
  std::lock_guard guard(ctx.state_lock);
  const auto& live = ctx.state.cache_debloat;
  if (!live) return true;
  const auto it = live->find(kBloatwareKey);
  return it == live->end() || it->second;
}

}  // namespace

const SwitchPagePlan& quick_page_plan() {
  static const SwitchPagePlan plan{
      .kind = SwitchPageKind::quick,
      .view_id = "quick_optimize",
      .name = "Quick Optimize",
      .padding = 30,
      .title_icon = "bolt",
      .title_key = "quick_optimize",
      .subtitle_key = "quick_optimize_subtitle",
      .info_key = "quick_optimize_info",
      .info_padding = QMargins(10, 8, 10, 8),
      .info_radius = 6,
      .gap_after_subtitle = 5,
      .gap_after_info = 10,
      .gap_after_progress = 15,
      .container_padding = 5,
      .container_radius = 10,
      .apply_key = "apply_changes",
      .apply_look = {COLORS.accent, COLORS.bg_dark, {}},
      .confirm_key = "confirm_quick_message",
      .optimize_key = "optimize_all",
      .restore_key = "restore_all",
      .left_nav = "quick_left",
      .right_nav = "quick_right",
      .all_nav = "quick_all",
      .apply_nav = "quick_apply",
      .retexted_log = "Quick Optimize view texts updated for language: {lang}",
      .retext_error_log = "Error rebuilding Quick Optimize view: {error}",
      .binding = binding("quick optimize", "quick optimize", &AppState::cache_quick,
                         &AppState::cache_time_quick)};
  return plan;
}

const SwitchPagePlan& full_page_plan() {
  static const SwitchPagePlan plan{
      .kind = SwitchPageKind::full,
      .view_id = "full_optimize",
      .name = "Full Optimize",
      .padding = 30,
      .title_icon = "rocket_launch",
      .title_key = "full_optimize",
      .subtitle_key = "full_optimize_subtitle",
      .info_key = "full_optimize_info",
      .info_padding = QMargins(5, 5, 5, 5),
      .info_radius = 6,
      .gap_after_subtitle = 5,
      .gap_after_info = 8,
      .gap_after_progress = 10,
      .container_padding = 5,
      .container_fill = COLORS.bg_dark,
      .container_radius = 0,
      .apply_key = "apply_changes",
      .apply_look = {"#3d3520", "#FFD700", "#FFD700"},
      .confirm_key = "confirm_full_message",
      .optimize_key = "optimize_all",
      .restore_key = "restore_all",
      .left_nav = "full_left",
      .right_nav = "full_right",
      .apply_nav = "full_apply",
      .content_nav = "full_optimize_normal_content",
      .retexted_log = "Full Optimize texts updated for lang: {lang}",
      .retext_error_log = "Error rebuilding Full Optimize view: {error}",
      .binding = binding("full optimize", "full optimize", &AppState::cache_full,
                         &AppState::cache_time_full)};
  return plan;
}

const SwitchPagePlan& debloat_page_plan() {
  static const SwitchPagePlan plan{
      .kind = SwitchPageKind::debloat,
      .view_id = "debloat",
      .name = "Debloat",
      .padding = 20,
      .title_icon = "delete_sweep",
      .title_literal = "Debloat",
      .subtitle_key = "debloat_full_subtitle",
      .info_key = "debloat_info",
      .info_padding = QMargins(10, 10, 10, 10),
      .info_radius = 8,
      .gap_after_subtitle = 10,
      .gap_after_info = 8,
      .gap_after_progress = 10,
      .container_padding = 8,
      .container_fill = COLORS.bg_card,
      .container_radius = 10,
      .apply_key = "debloat_apply_changes",
      .apply_look = {COLORS.accent, COLORS.bg_dark, {}},
      .confirm_key = "confirm_debloat_message",
      .optimize_key = "debloat_optimize_all",
      .restore_key = "debloat_restore_all",
      .left_nav = "debloat_left",
      .right_nav = "debloat_right",
      .apply_nav = "debloat_apply",
      .retexted_log = "Debloat texts updated for lang: {lang}",
      .retext_error_log = "Error rebuilding Debloat view: {error}",
      .binding =
          binding("nuclear", "debloat", &AppState::cache_debloat, &AppState::cache_time_debloat)};
  return plan;
}

std::shared_ptr<SwitchPage> make_quick_optimize_page(ViewContext& ctx) {
  SwitchPagePlan plan = quick_page_plan();
  plan.binding.get_states_func = [&engine = ctx.optimizer] {
    return engine.get_quick_optimize_states();
  };
  const bool shadow = ctx.is_shadow_profile;
  return std::make_shared<SwitchPage>(
      ctx, plan, ctx.quick_optimize_options, [shadow](SwitchPage& page, const std::string& lang) {
        return build_quick_optimize_switches(page.factory(), page.options(), page.lists(), lang,
                                             page.ctx().colors, shadow);
      });
}

std::shared_ptr<SwitchPage> make_full_optimize_page(ViewContext& ctx) {
  SwitchPagePlan plan = full_page_plan();
  plan.binding.get_states_func = [&engine = ctx.optimizer] {
    return engine.get_full_optimize_states();
  };
  const bool win10 = ctx.windows_version && ctx.windows_version->is_win10();
  auto page = std::make_shared<SwitchPage>(
      ctx, plan, ctx.full_optimize_options, [win10](SwitchPage& page, const std::string& lang) {
        const ViewContext& context = page.ctx();
        const FullCatalogueMachine machine{
            .win10 = win10,
            .low_memory = is_low_memory(
                context.total_physical_memory ? context.total_physical_memory() : std::nullopt)};
        return build_full_optimize_switches(page.factory(), page.options(), page.lists(), lang,
                                            context.colors, machine);
      });
  if (win10) {
    // The boot-settings row is off and disabled there, which must not read as "restore them":
    // wanted and in force or not, the engine then leaves the boot settings alone.
    page->set_run_adjust([](optimizers::OptionsRecord& record) {
      record.values[std::string(kBootSettingsKey)] = true;
    });
  }
  if (ctx.is_shadow_profile) {
    auto notice = std::make_shared<FullNotice>(ctx, ctx.get_lang());
    page->set_notice(notice->widget());
    page->set_retext_extra([notice, &ctx](const std::string& lang) { notice->retext(ctx, lang); });
  }
  return page;
}

std::shared_ptr<SwitchPage> make_debloat_page(ViewContext& ctx) {
  SwitchPagePlan plan = debloat_page_plan();
  plan.binding.get_states_func = [&engine = ctx.optimizer] {
    return engine.get_nuclear_service_states();
  };
  const DebloatCatalogueMachine machine{
      .is_shadow_profile = ctx.is_shadow_profile,
      .ai_rows = !ctx.windows_version || ctx.windows_version->is_win11()};
  return std::make_shared<SwitchPage>(
      ctx, plan, ctx.debloat_options, [machine](SwitchPage& page, const std::string& lang) {
        const BloatwareRestore restore{
            .start = [&page] { return page.runner().start_with(bloatware_restore_record(page)); },
            .live_state = [&page] { return bloatware_live_state(page); }};
        return build_debloat_switches(page.factory(), page.options(), page.lists(), lang,
                                      page.ctx().colors, machine, restore);
      });
}

ViewParts build_quick_optimize_view(ViewContext& ctx) {
  return make_quick_optimize_page(ctx)->parts();
}

ViewParts build_full_optimize_view(ViewContext& ctx) {
  return make_full_optimize_page(ctx)->parts();
}

ViewParts build_debloat_view(ViewContext& ctx) { return make_debloat_page(ctx)->parts(); }

namespace {

ViewBuilder single_view_builder(const char* name, ViewParts (*build)(ViewContext&)) {
  return {name, [build](ViewContext& ctx) { return std::vector<ViewParts>{build(ctx)}; }};
}

}  // namespace

ViewBuilder quick_optimize_view_builder() {
  return single_view_builder("Quick Optimize", build_quick_optimize_view);
}
ViewBuilder full_optimize_view_builder() {
  return single_view_builder("Full Optimize", build_full_optimize_view);
}
ViewBuilder debloat_view_builder() { return single_view_builder("Debloat", build_debloat_view); }

}  // namespace views
