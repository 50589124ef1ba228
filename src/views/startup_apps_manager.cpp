#include "views/startup_apps_manager.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <thread>
#include <utility>

#include <fmt/format.h>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QVBoxLayout>

#include "optimizers/optimizer.h"
#include "views/busy_hold.h"
#include "views/icons.h"
#include "views/toggle_switch.h"

namespace views {
namespace {

using optimizers::StartupApp;

constexpr int kPathShown = 50;
constexpr int kErrorShown = 50;
constexpr int kBadgeIconSize = 16;

// The badge of a recommendation: icon, colour key and text key; none for a neutral entry.
struct Badge {
  std::string_view recommendation;
  std::string_view icon;
  std::string_view text_key;
};

constexpr std::array<Badge, 2> kBadges = {{
    {"disable", "warning_amber", "maint_can_disable"},
    {"keep", "check_circle", "maint_keep"},
}};

std::string_view badge_color(std::string_view recommendation, const utils::ColorTable& colors) {
  return recommendation == "disable" ? colors.warning : colors.success;
}

// The word for where an entry is, in the failure list.
std::string_view place_of(std::string_view location) {
  if (location == "HKCU_Run") return "user";
  if (location == "HKLM_Run") return "machine";
  return "Startup folder";
}

QString first_chars(const std::string& text, int count) {
  return QString::fromStdString(text).left(count);
}

QString row_style_sheet(const utils::ColorTable& colors) {
  return QStringLiteral(
             "QFrame#startup_row { background-color: %1; border: none; border-radius: 6px; }"
             "QLabel#startup_name { color: %2; font-size: 14px; font-weight: 500; }"
             "QLabel#startup_path { color: %3; font-size: 11px; }")
      .arg(css_color(colors.bg_card), css_color(colors.text_primary), css_color(colors.text_muted));
}

QLabel* plain_label(const QString& text, const char* name, const QString& style) {
  auto* label = new QLabel(text);
  label->setObjectName(QString::fromLatin1(name));
  label->setStyleSheet(style);
  return label;
}

}  // namespace

StartupKey startup_key(const StartupApp& app) { return {app.location, app.name, app.path}; }

QString shown_path(const std::string& path) {
  const QString text = QString::fromStdString(path);
  if (text.size() <= kPathShown) return text;
  return text.left(kPathShown) + QStringLiteral("...");
}

DisableOutcome disable_outcome(const optimizers::StartupDisableSummary& summary,
                               std::string_view lang, const TextLookup& get_text,
                               const utils::ColorTable& colors) {
  const QString disabled =
      to_qstring(get_text("maint_disabled_count", lang))
          .replace(QStringLiteral("{count}"), QString::number(summary.disabled_count));
  if (summary.failed_count == 0) {
    if (summary.disabled_count > 0) return {QStringLiteral("✓ ") + disabled, colors.success, {}};
    return {to_qstring(get_text("maint_no_apps_to_disable", lang)), colors.text_muted, {}};
  }
  QStringList failures;
  for (const auto& detail : summary.details) {
    if (detail.success) continue;
    failures << QString::fromStdString(fmt::format(
        "{} ({}): {}", detail.name, place_of(detail.location), detail.error.value_or("")));
  }
  const QString failed = QStringLiteral("%1 failed").arg(summary.failed_count);
  const QString result = QStringLiteral("Not disabled: ") + failures.join(QStringLiteral("; "));
  if (summary.disabled_count > 0) {
    return {QStringLiteral("⚠ %1, %2").arg(disabled, failed), colors.warning, result};
  }
  return {QStringLiteral("✗ ") + failed, colors.error, result};
}

StartupAppsManager::StartupAppsManager(ViewContext& ctx, StartupPanel panel)
    : ctx_(ctx), panel_(std::move(panel)) {}

StartupAppsManager::~StartupAppsManager() {
  while (working_.load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

UiStep StartupAppsManager::load_startup_apps() {
  const int generation = ++load_generation_;
  const std::string lang = ctx_.get_lang();
  try {
    auto apps = ctx_.optimizer.get_startup_apps();
    return [this, generation, lang, apps = std::move(apps)] {
      try {
        show_list(generation, lang, apps);
      } catch (const std::exception& e) {
        show_load_error(generation, e.what());
      }
    };
  } catch (const std::exception& e) {
    return
        [this, generation, error = std::string(e.what())] { show_load_error(generation, error); };
  }
}

void StartupAppsManager::clear_column() {
  while (QLayoutItem* item = panel_.column->takeAt(0)) {
    if (QWidget* widget = item->widget()) widget->deleteLater();
    delete item;
  }
}

void StartupAppsManager::show_list(int generation, const std::string& lang,
                                   const std::vector<StartupApp>& apps) {
  // A load that started before the one on the screen has older news.
  if (generation < shown_generation_) return;
  shown_generation_ = generation;
  state_.apps = apps;
  state_.controls.clear();
  state_.containers = std::make_shared<RowList>();
  clear_column();
  if (apps.empty()) {
    auto* none =
        plain_label(to_qstring(ctx_.get_text("maint_no_startup_apps", lang)), "startup_empty",
                    QStringLiteral("color: %1; font-size: 14px; font-style: italic;")
                        .arg(css_color(ctx_.colors.text_muted)));
    panel_.column->addWidget(none);
    panel_.count->setText(to_qstring(ctx_.get_text("maint_zero_apps", lang)));
    return;
  }
  const auto enabled = std::ranges::count_if(apps, &StartupApp::enabled);
  panel_.count->setText(QStringLiteral("%1 enabled / %2 total").arg(enabled).arg(apps.size()));
  for (const StartupApp& app : apps) {
    QFrame* row = make_row(app, lang);
    state_.containers->push_back(row);
    panel_.column->addWidget(row);
  }
}

void StartupAppsManager::show_load_error(int generation, const std::string& error) {
  if (generation < shown_generation_) return;
  shown_generation_ = generation;
  ctx_.logger->error("Error loading startup apps: {}", error);
  clear_column();
  panel_.column->addWidget(
      plain_label(QStringLiteral("Error: ") + first_chars(error, kErrorShown), "startup_error",
                  QStringLiteral("color: %1; font-size: 13px;").arg(css_color(ctx_.colors.error))));
}

QFrame* StartupAppsManager::make_row(const StartupApp& app, const std::string& lang) {
  const utils::ColorTable& colors = ctx_.colors;
  auto* row = new QFrame;
  row->setObjectName(QStringLiteral("startup_row"));
  row->setProperty("location", QString::fromStdString(app.location));
  row->setStyleSheet(row_style_sheet(colors));
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(8, 8, 8, 8);
  line->setSpacing(10);

  auto* toggle = new ToggleSwitch;
  toggle->setObjectName(QStringLiteral("startup_switch"));
  toggle->set_active_color(to_qcolor(colors.accent));
  toggle->setChecked(app.enabled);
  QObject::connect(toggle, &ToggleSwitch::clicked, toggle,
                   [this, toggle, app] { toggle_startup_app(app, toggle->isChecked()); });
  line->addWidget(toggle);
  state_.controls[startup_key(app)] = toggle;

  auto* texts = new QVBoxLayout;
  texts->setSpacing(0);
  auto* name = new QLabel(QString::fromStdString(app.name));
  name->setObjectName(QStringLiteral("startup_name"));
  texts->addWidget(name);
  auto* path = new QLabel(shown_path(app.path));
  path->setObjectName(QStringLiteral("startup_path"));
  path->setToolTip(QString::fromStdString(app.path));
  texts->addWidget(path);
  line->addLayout(texts, 1);

  auto* badge = new QHBoxLayout;
  badge->setSpacing(4);
  const auto found = std::ranges::find(kBadges, app.recommendation, &Badge::recommendation);
  QLabel* icon = nullptr;
  QLabel* text = nullptr;
  if (found != kBadges.end()) {
    const QString style = QStringLiteral("color: %1; font-size: 12px;")
                              .arg(css_color(badge_color(found->recommendation, colors)));
    icon = make_icon_label(found->icon, kBadgeIconSize);
    icon->setStyleSheet(style);
    text = plain_label(to_qstring(ctx_.get_text(found->text_key, lang)), "startup_badge", style);
  } else {
    icon = new QLabel;
    text = new QLabel;
  }
  icon->setObjectName(QStringLiteral("startup_badge_icon"));
  badge->addWidget(icon);
  badge->addWidget(text);
  line->addLayout(badge);
  return row;
}

void StartupAppsManager::show_count() {
  const auto on = std::ranges::count_if(
      state_.controls, [](const auto& entry) { return entry.second->isChecked(); });
  panel_.count->setText(QStringLiteral("%1 enabled / %2 total").arg(on).arg(state_.apps.size()));
}

void StartupAppsManager::toggle_startup_app(const StartupApp& app_info, bool enabled) {
  try {
    const auto [success, message] = ctx_.optimizer.set_startup_app_enabled(app_info, enabled);
    const QString text = QString::fromStdString(message);
    if (success) {
      show_count();
      panel_.set_status(QStringLiteral("✓ ") + text, ctx_.colors.success);
    } else {
      if (const auto it = state_.controls.find(startup_key(app_info));
          it != state_.controls.end()) {
        it->second->setChecked(!enabled);
      }
      panel_.set_status(QStringLiteral("✗ ") + text, ctx_.colors.error);
    }
    ctx_.page->update();
  } catch (const std::exception& e) {
    ctx_.logger->error("Error toggling startup app: {}", e.what());
  }
}

void StartupAppsManager::disable_all_recommended() {
  if (!ctx_.set_busy(true)) return;
  auto hold = std::make_shared<BusyHold>(ctx_.set_busy);
  const std::string lang = ctx_.get_lang();
  panel_.set_status(to_qstring(ctx_.get_text("maint_disabling_apps", lang)), ctx_.colors.accent);
  ctx_.page->update();
  start_worker("disable-recommended", [this, hold, lang] {
    try {
      const auto summary = ctx_.optimizer.disable_recommended_startup_apps();
      UiStep show = load_startup_apps();
      const DisableOutcome outcome = disable_outcome(summary, lang, ctx_.get_text, ctx_.colors);
      on_ui([this, show = std::move(show), outcome] {
        show();
        panel_.set_status(outcome.status, outcome.color);
        panel_.set_result(outcome.result);
      });
    } catch (const std::exception& e) {
      const QString text = QStringLiteral("✗ Error: ") + first_chars(e.what(), kErrorShown);
      on_ui([this, text] { panel_.set_status(text, ctx_.colors.error); });
    }
    on_ui([this] { ctx_.page->update(); });
    hold->release();
  });
}

void StartupAppsManager::refresh_startup_apps() {
  const std::string lang = ctx_.get_lang();
  panel_.set_status(to_qstring(ctx_.get_text("maint_loading_apps", lang)), ctx_.colors.accent);
  ctx_.page->update();
  start_worker("startup-refresh", [this, lang] {
    UiStep show = load_startup_apps();
    const QString ready = to_qstring(ctx_.get_text("maint_ready", lang));
    on_ui([this, show = std::move(show), ready] {
      show();
      panel_.set_status(ready, ctx_.colors.text_muted);
      ctx_.page->update();
    });
  });
}

void StartupAppsManager::start_worker(const char* name, std::function<void()> body) {
  ++working_;
  start_daemon_thread(QString::fromLatin1(name), [this, body = std::move(body)] {
    body();
    --working_;
  });
}

void StartupAppsManager::on_ui(std::function<void()> fn) {
  post_to_ui(ui_context_.get(), [this, fn = std::move(fn)] {
    try {
      fn();
    } catch (const std::exception& e) {
      ctx_.logger->error("Startup apps UI update error: {}", e.what());
    }
  });
}

}  // namespace views
