#include "views/maintenance_view.h"

#include <chrono>
#include <exception>
#include <thread>
#include <utility>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "views/busy_hold.h"
#include "views/icons.h"
#include "views/maintenance_actions.h"
#include "views/styled_button.h"
#include "views/switch_page.h"

namespace views {
namespace {

constexpr int kButtonIconSize = 18;
constexpr int kFailureTextLength = 100;
constexpr int kProgressWidth = 400;

QString page_style_sheet(const utils::ColorTable& colors) {
  return QStringLiteral(
             "QLabel#maintenance_title { color: %1; font-size: 18px; font-weight: bold; }"
             "QLabel#maintenance_title_icon, QLabel#startup_icon, QLabel#benchmark_icon,"
             " QLabel#cleanup_icon { color: %1; }"
             "QLabel#repair_icon { color: %2; }"
             "QFrame#startup_panel, QFrame#operations_panel, QFrame#benchmark_panel {"
             " background-color: %3; border-radius: 10px; }"
             "QLabel#startup_title { color: %4; font-size: 15px; font-weight: 600; }"
             "QLabel#startup_desc, QLabel#startup_apps_status { color: %5; font-size: 13px; }"
             "QFrame#startup_list_box { background-color: %6; border: 1px solid %7;"
             " border-radius: 8px; }"
             "QScrollArea#startup_apps_scroll, QWidget#startup_apps_container {"
             " background: transparent; border: none; }"
             "QLabel#group_title, QLabel#benchmark_title { color: %4; font-size: 13px;"
             " font-weight: 600; }"
             "QFrame#operations_divider { background-color: %7; border: none; }"
             "QFrame#status_row { background-color: %8; border-radius: 6px; }"
             "QLabel#status_icon { color: %5; }"
             "QLabel#maintenance_status_label { color: %5; font-size: 13px; }"
             "QLabel#maintenance_result { color: %9; font-size: 13px; }"
             "QProgressBar#maintenance_progress { background-color: %7; border: none;"
             " border-radius: 3px; }"
             "QProgressBar#maintenance_progress::chunk { background-color: %1;"
             " border-radius: 3px; }")
      .arg(css_color(colors.accent), css_color(colors.success), css_color(colors.bg_hover),
           css_color(colors.text_primary), css_color(colors.text_muted), css_color(colors.bg_dark),
           css_color(colors.border), css_color(colors.bg_card), css_color(colors.text_secondary));
}

QToolButton* make_plain_icon_button(std::string_view icon, std::string_view color,
                                    const char* name) {
  QToolButton* button = make_icon_button(icon, kButtonIconSize);
  button->setObjectName(QString::fromLatin1(name));
  button->setFocusPolicy(Qt::NoFocus);
  button->setStyleSheet(
      QStringLiteral("QToolButton { color: %1; background: transparent; border: none; "
                     "padding: 0px; }")
          .arg(css_color(color)));
  return button;
}

QLabel* named_label(const QString& text, const char* name) {
  auto* label = new QLabel(text);
  label->setObjectName(QString::fromLatin1(name));
  return label;
}

QLabel* named_icon(std::string_view icon, int size, const char* name) {
  QLabel* label = make_icon_label(icon, size);
  label->setObjectName(QString::fromLatin1(name));
  return label;
}

QFrame* panel(const char* name, QLayout* content) {
  auto* frame = new QFrame;
  frame->setObjectName(QString::fromLatin1(name));
  content->setContentsMargins(12, 12, 12, 12);
  frame->setLayout(content);
  return frame;
}

QString object_name(std::string_view name) {
  return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

}  // namespace

MaintenancePage::MaintenancePage(ViewContext& ctx) : ctx_(ctx) {
  build();
  startup_ = std::make_unique<StartupAppsManager>(
      ctx_, StartupPanel{
                .column = startup_layout_,
                .count = startup_count_,
                .set_status = [this](const QString& text,
                                     std::string_view color) { set_status(text, color); },
                .set_result = [this](const QString& text) { set_result(text); },
            });
  QObject::connect(disable_recommended_, &QPushButton::clicked, disable_recommended_,
                   [this] { startup_->disable_all_recommended(); });
  QObject::connect(refresh_, &QToolButton::clicked, refresh_,
                   [this] { startup_->refresh_startup_apps(); });
}

MaintenancePage::~MaintenancePage() {
  while (working_.load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void MaintenancePage::build() {
  const std::string lang = ctx_.get_lang();
  view_ = new QWidget;
  view_->setObjectName(QStringLiteral("maintenance"));
  view_->setStyleSheet(page_style_sheet(ctx_.colors));
  view_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  auto* column = new QVBoxLayout(view_);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(0);

  auto* title_row = new QHBoxLayout;
  title_row->setSpacing(8);
  title_row->addWidget(named_icon("build", 24, "maintenance_title_icon"));
  title_ = named_label({}, "maintenance_title");
  title_row->addWidget(title_, 1);
  column->addLayout(title_row);
  column->addSpacing(6);
  column->addWidget(build_startup_panel(lang), 1);
  column->addSpacing(8);
  column->addWidget(build_operations_panel());
  column->addSpacing(6);
  if (ctx_.show_benchmark_history) {
    column->addWidget(build_benchmark_panel());
    column->addSpacing(6);
  }
  column->addWidget(build_status_row(lang));

  maintenance_buttons_->push_back(disable_recommended_);
  for (QPushButton* button : operation_buttons_) maintenance_buttons_->push_back(button);
  retext(lang);
  view_->hide();
}

QFrame* MaintenancePage::build_startup_panel(const std::string& lang) {
  const utils::ColorTable& colors = ctx_.colors;
  auto* content = new QVBoxLayout;
  content->setSpacing(4);

  auto* header = new QHBoxLayout;
  header->setSpacing(6);
  header->addWidget(named_icon("rocket_launch", 18, "startup_icon"));
  startup_title_ = named_label({}, "startup_title");
  header->addWidget(startup_title_);
  header->addStretch(1);
  startup_count_ = named_label({}, "startup_apps_status");
  header->addWidget(startup_count_);
  refresh_ = make_plain_icon_button("refresh", colors.text_muted, "refresh_button");
  header->addWidget(refresh_);
  content->addLayout(header);

  auto* description = new QHBoxLayout;
  startup_desc_ = named_label({}, "startup_desc");
  description->addWidget(startup_desc_);
  description->addStretch(1);
  disable_recommended_ = make_styled_button(
      {}, "flash_on", colors.bg_dark, {colors.success, colors.bg_dark, {}, 8, "6px 14px", 13, 500},
      QStringLiteral("disable_recommended_button"));
  // Not re-texted: it keeps the language the page was built in.
  disable_recommended_->setToolTip(
      to_qstring(ctx_.get_text("maint_disable_recommended_tooltip", lang)));
  description->addWidget(disable_recommended_);
  content->addLayout(description);
  content->addSpacing(6);

  auto* box = new QFrame;
  box->setObjectName(QStringLiteral("startup_list_box"));
  box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  auto* box_layout = new QVBoxLayout(box);
  box_layout->setContentsMargins(10, 10, 10, 10);
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("startup_apps_scroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  startup_column_ = new QWidget;
  startup_column_->setObjectName(QStringLiteral("startup_apps_container"));
  startup_layout_ = new QVBoxLayout(startup_column_);
  startup_layout_->setContentsMargins(0, 0, 0, 0);
  startup_layout_->setSpacing(5);
  startup_layout_->setAlignment(Qt::AlignTop);
  scroll->setWidget(startup_column_);
  box_layout->addWidget(scroll);
  content->addWidget(box, 1);

  QFrame* frame = panel("startup_panel", content);
  frame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  return frame;
}

QWidget* MaintenancePage::build_group(std::size_t first, std::string_view icon,
                                      const char* icon_name, QLabel*& title) {
  auto* group = new QWidget;
  auto* column = new QVBoxLayout(group);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  auto* header = new QHBoxLayout;
  header->setSpacing(4);
  header->addWidget(named_icon(icon, 16, icon_name));
  title = named_label({}, "group_title");
  header->addWidget(title);
  header->addStretch(1);
  column->addLayout(header);
  for (std::size_t row_start = first; row_start < first + 4; row_start += 2) {
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    for (std::size_t i = row_start; i < row_start + 2; ++i) {
      operation_buttons_[i] = make_operation_button(i);
      info_buttons_[i] = make_info_button(i);
      row->addWidget(operation_buttons_[i], 1);
      row->addWidget(info_buttons_[i]);
    }
    column->addLayout(row);
  }
  return group;
}

QFrame* MaintenancePage::build_operations_panel() {
  auto* content = new QHBoxLayout;
  content->setSpacing(15);
  content->addWidget(build_group(0, "cleaning_services", "cleanup_icon", cleanup_title_), 1);
  auto* divider = new QFrame;
  divider->setObjectName(QStringLiteral("operations_divider"));
  divider->setFixedWidth(1);
  content->addWidget(divider);
  content->addWidget(build_group(4, "health_and_safety", "repair_icon", repair_title_), 1);
  return panel("operations_panel", content);
}

QPushButton* MaintenancePage::make_operation_button(std::size_t index) {
  const MaintenanceOperation& operation = MAINTENANCE_OPERATIONS[index];
  const utils::ColorTable& colors = ctx_.colors;
  QPushButton* button = make_styled_button(
      {}, operation.icon, operation.repair ? colors.success : colors.accent,
      {colors.bg_card, colors.text_primary, colors.border, 6, "7px 10px", 13, 500},
      object_name(operation.action_key));
  QObject::connect(button, &QPushButton::clicked, button,
                   [this, index] { on_operation_clicked(index); });
  return button;
}

QToolButton* MaintenancePage::make_info_button(std::size_t index) {
  const MaintenanceOperation& operation = MAINTENANCE_OPERATIONS[index];
  QToolButton* button = make_plain_icon_button("info_outline", ctx_.colors.info, "");
  button->setObjectName(QStringLiteral("info_") + object_name(operation.info_key));
  QObject::connect(button, &QToolButton::clicked, button, [this, index] {
    const MaintenanceOperation& clicked = MAINTENANCE_OPERATIONS[index];
    show_info_texts(ctx_, clicked.info_title_key, clicked.info_content_key);
  });
  return button;
}

QFrame* MaintenancePage::build_benchmark_panel() {
  const utils::ColorTable& colors = ctx_.colors;
  auto* content = new QHBoxLayout;
  content->setSpacing(8);
  content->setAlignment(Qt::AlignVCenter);
  content->addWidget(named_icon("history", 18, "benchmark_icon"));
  benchmark_title_ = named_label({}, "benchmark_title");
  content->addWidget(benchmark_title_);
  content->addStretch(1);
  view_history_ = make_styled_button(
      {}, "query_stats", colors.accent,
      {colors.bg_card, colors.text_primary, colors.border, 6, "6px 14px", 13, 500},
      QStringLiteral("view_history_button"));
  QObject::connect(view_history_, &QPushButton::clicked, view_history_, [this] {
    if (ctx_.show_benchmark_history) ctx_.show_benchmark_history();
  });
  content->addWidget(view_history_);
  return panel("benchmark_panel", content);
}

QFrame* MaintenancePage::build_status_row(const std::string& lang) {
  auto* content = new QHBoxLayout;
  content->setSpacing(8);
  content->addWidget(named_icon("info_outline", 16, "status_icon"));
  status_label_ = named_label({}, "maintenance_status_label");
  content->addWidget(status_label_);
  status_ = named_label({}, "maintenance_status");
  set_status(to_qstring(ctx_.get_text("timer_status_ready", lang)), ctx_.colors.text_muted);
  content->addWidget(status_);
  progress_ = new QProgressBar;
  progress_->setObjectName(QStringLiteral("maintenance_progress"));
  progress_->setFixedWidth(kProgressWidth);
  progress_->setFixedHeight(6);
  progress_->setTextVisible(false);
  progress_->hide();
  content->addWidget(progress_);
  result_ = named_label({}, "maintenance_result");
  result_->setWordWrap(true);
  content->addWidget(result_, 1);
  QFrame* frame = panel("status_row", content);
  content->setContentsMargins(8, 8, 8, 8);
  return frame;
}

ViewParts MaintenancePage::parts() {
  ViewParts parts{.view_id = "maintenance", .name = "Maintenance", .view = view_};
  const std::shared_ptr<MaintenancePage> self = shared_from_this();
  parts.buttons = maintenance_buttons_;
  parts.nav.buttons.emplace("maintenance_buttons", maintenance_buttons_);
  parts.nav.buttons.emplace("maint_disable_recommended",
                            std::make_shared<ButtonList>(ButtonList{disable_recommended_}));
  parts.nav.widgets.emplace("startup_apps_container", startup_column_);
  parts.nav.widgets.emplace("startup_apps_state",
                            std::function<RowList()>([self] { return self->startup().rows(); }));
  parts.rebuild = [self](const std::string& lang) { self->rebuild(lang); };
  parts.sync = [self]() -> UiStep {
    UiStep show = self->startup().load_startup_apps();
    return [self, show = std::move(show)] { show(); };
  };
  parts.on_show = [] { return false; };
  parts.ensure_built = [] {};
  parts.rest_color = "bg_card";
  return parts;
}

void MaintenancePage::on_operation_clicked(std::size_t index) {
  const MaintenanceOperation& operation = MAINTENANCE_OPERATIONS[index];
  const std::string action_key(operation.action_key);
  if (operation.confirm_key.empty()) {
    run_maintenance_action(action_key);
    return;
  }
  if (!ctx_.show_confirmation_dialog) return;
  const std::string lang = ctx_.get_lang();
  ctx_.show_confirmation_dialog(to_qstring(ctx_.get_text("confirm_apply_title", lang)),
                                to_qstring(ctx_.get_text(operation.confirm_key, lang)),
                                [this, action_key] { run_maintenance_action(action_key); });
}

void MaintenancePage::run_maintenance_action(const std::string& action_key) {
  ctx_.logger->info("Maintenance action triggered: {}", action_key);
  if (!ctx_.set_busy(true)) {
    ctx_.logger->info("Skipped - system is busy");
    return;
  }
  auto hold = std::make_shared<BusyHold>(ctx_.set_busy);
  const std::string lang = ctx_.get_lang();
  auto text = [&](std::string_view key) { return to_qstring(ctx_.get_text(key, lang)); };
  progress_->show();
  if (is_long_action(action_key)) {
    progress_->setRange(0, 100);
    progress_->setValue(0);
    set_status(text("maint_running_scan"), ctx_.colors.accent);
    set_result(text("maint_scan_duration"));
  } else {
    progress_->setRange(0, 0);  // running, with no value
    set_status(QString::fromStdString(running_caption(action_key)), ctx_.colors.accent);
    set_result(text("maint_please_wait"));
  }
  ctx_.page->update();
  ++working_;
  start_daemon_thread(QStringLiteral("maintenance:%1").arg(QString::fromStdString(action_key)),
                      [this, action_key, lang, hold] {
                        work(action_key, lang);
                        hold->release();
                        --working_;
                      });
}

void MaintenancePage::work(const std::string& action_key, const std::string& lang) {
  try {
    optimizers::RepairProgressCallback update_progress;
    if (is_long_action(action_key)) {
      const QString in_progress = to_qstring(ctx_.get_text("maint_operation_in_progress", lang));
      update_progress = [this, in_progress](int percent) {
        on_ui([this, in_progress, percent] {
          progress_->setValue(percent);
          set_status(QStringLiteral("Running... (estimated %1%)").arg(percent), ctx_.colors.accent);
          set_result(in_progress);
          ctx_.page->update();
        });
      };
    }
    const optimizers::MaintenanceResult result =
        run_engine_action(ctx_.optimizer, action_key, update_progress, *ctx_.logger);
    on_ui([this, result, lang] { show_outcome(result, lang); });
  } catch (const std::exception& e) {
    ctx_.logger->error("Maintenance action {} failed: {}", action_key, e.what());
    on_ui([this, error = std::string(e.what()), lang] { show_failure(error, lang); });
  }
}

void MaintenancePage::show_outcome(const optimizers::MaintenanceResult& result,
                                   const std::string& lang) {
  progress_->hide();
  if (result.success) {
    set_status(QStringLiteral("✓ ") + to_qstring(ctx_.get_text("maint_completed_success", lang)),
               ctx_.colors.success);
    set_result(result.message.empty() ? QStringLiteral("Operation finished")
                                      : QString::fromStdString(result.message));
  } else {
    set_status(QStringLiteral("⚠ ") + to_qstring(ctx_.get_text("maint_completed_warning", lang)),
               ctx_.colors.warning);
    set_result(QString::fromStdString(result.error));
  }
  ctx_.page->update();
}

void MaintenancePage::show_failure(const std::string& error, const std::string& lang) {
  progress_->hide();
  set_status(QStringLiteral("✗ ") + to_qstring(ctx_.get_text("maint_failed", lang)),
             ctx_.colors.error);
  set_result(QString::fromStdString(error).left(kFailureTextLength));
  ctx_.page->update();
}

void MaintenancePage::set_status(const QString& text, std::string_view color) {
  status_->setText(text);
  status_->setStyleSheet(QStringLiteral("color: %1; font-size: 14px;").arg(css_color(color)));
}

void MaintenancePage::set_result(const QString& text) { result_->setText(text); }

void MaintenancePage::retext(const std::string& lang) {
  auto text = [&](std::string_view key) { return to_qstring(ctx_.get_text(key, lang)); };
  title_->setText(text("maintenance"));
  startup_title_->setText(text("startup_apps"));
  startup_desc_->setText(text("startup_apps_desc"));
  cleanup_title_->setText(text("maintenance_cleanup"));
  repair_title_->setText(text("maintenance_system_repair"));
  if (benchmark_title_) benchmark_title_->setText(text("benchmark_history"));
  status_label_->setText(text("maintenance_status"));
  disable_recommended_->setText(text("disable_recommended"));
  for (std::size_t i = 0; i < MAINTENANCE_OPERATIONS.size(); ++i) {
    operation_buttons_[i]->setText(text(MAINTENANCE_OPERATIONS[i].caption_key));
    info_buttons_[i]->setToolTip(text(MAINTENANCE_OPERATIONS[i].tooltip_key));
  }
  if (view_history_) view_history_->setText(text("benchmark_history_view"));
  refresh_->setToolTip(text("refresh_list"));
}

void MaintenancePage::rebuild(const std::string& lang) {
  run_on_ui_thread_and_wait([this, &lang] {
    try {
      ctx_.logger->info("Starting rebuild of Maintenance with lang: {}", lang);
      retext(lang);
      view_->update();
      ctx_.logger->info("Maintenance view texts updated for language: {}", lang);
    } catch (const std::exception& e) {
      ctx_.logger->error("Error rebuilding Maintenance view: {}", e.what());
    }
  });
}

void MaintenancePage::on_ui(std::function<void()> fn) {
  post_to_ui(ui_context_.get(), [this, fn = std::move(fn)] {
    try {
      fn();
    } catch (const std::exception& e) {
      ctx_.logger->error("Maintenance UI update error: {}", e.what());
    }
  });
}

std::shared_ptr<MaintenancePage> make_maintenance_page(ViewContext& ctx) {
  return std::make_shared<MaintenancePage>(ctx);
}

ViewParts build_maintenance_view(ViewContext& ctx) { return make_maintenance_page(ctx)->parts(); }

ViewBuilder maintenance_view_builder() {
  return {"Maintenance",
          [](ViewContext& ctx) { return std::vector<ViewParts>{build_maintenance_view(ctx)}; }};
}

}  // namespace views
