#include "views/timer_resolution_view.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <stdexcept>

#include <fmt/format.h>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

#include "utils/numbers.h"
#include "views/icons.h"
#include "views/ui_helpers.h"
#include "views/widget_kit.h"

namespace views {
namespace {

using namespace std::chrono_literals;

constexpr double kSliderMax = 1.0;
constexpr int kDefaultDivisions = 50;
constexpr int kMinDivisions = 10;
constexpr std::size_t kActionCut = 80;
constexpr std::size_t kMeasureCut = 60;

// A Material icon drawn in `color`, for a button that shows it beside its caption.
QIcon glyph_icon(std::string_view name, int pixel_size, const QColor& color) {
  const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
  QPixmap pixmap(QSize(pixel_size, pixel_size) * ratio);
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setFont(icon_font(pixel_size));
  painter.setPen(color);
  painter.drawText(QRect(0, 0, pixel_size, pixel_size), Qt::AlignCenter, icon_text(name));
  return QIcon(pixmap);
}

// The five buttons: caption and tooltip keys, icon and colours.
struct ButtonLook {
  const char* name;
  const char* caption;
  const char* tooltip;
  const char* icon;
  const char* fill;
  const char* text;
};

constexpr ButtonLook kButtons[] = {
    {"timer_apply", "timer_btn_apply", "timer_tooltip_apply", "check_circle", "success", "bg_dark"},
    {"timer_measure", "timer_btn_measure", "timer_tooltip_measure", "speed", "accent", "bg_dark"},
    {"timer_autodetect", "timer_btn_autodetect", "timer_tooltip_autodetect", "auto_fix_high",
     "info", "bg_dark"},
    {"timer_persist", "timer_btn_persist", "timer_tooltip_persist", "push_pin", "accent",
     "bg_dark"},
    {"timer_reset", "timer_btn_reset", "timer_tooltip_reset", "restore", "bg_card", "text_muted"},
};

// The info card's four rows: icon, label and description keys, colour.
struct InfoRow {
  const char* icon;
  const char* label;
  const char* desc;
  const char* color;
};

constexpr InfoRow kInfoRows[] = {
    {"check_circle", "timer_apply_label", "timer_apply_desc", "success"},
    {"speed", "timer_measure_label", "timer_measure_desc", "accent"},
    {"auto_fix_high", "timer_autodetect_label", "timer_autodetect_desc", "info"},
    {"workspace_premium", "timer_persist_label", "timer_persist_desc", "warning"},
};

}  // namespace

TimerResolutionView::TimerResolutionView(ViewContext& context, platform::Sleeper& sleeper)
    : ctx_(context), sleeper_(sleeper) {
  build_widgets();
  build_column(ctx_.get_lang());
}

QString TimerResolutionView::text(std::string_view key, std::string_view lang) const {
  return to_qstring(ctx_.get_text(key, lang));
}

utils::TimerResolution* TimerResolutionView::tool() const {
  return ctx_.get_timer_resolver ? ctx_.get_timer_resolver() : nullptr;
}

void TimerResolutionView::post(std::function<void()> fn) const {
  post_to_ui(container_.data(), std::move(fn));
}

void TimerResolutionView::build_widgets() {
  const auto& colors = ctx_.colors;
  const std::string lang = ctx_.get_lang();
  container_ = new QWidget;
  container_->setObjectName(QStringLiteral("timer_resolution_view"));
  container_->hide();
  auto* root = new QVBoxLayout(container_);
  root->setContentsMargins(20, 20, 20, 20);
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("timer_scroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  root->addWidget(scroll);

  current_value_ = make_text(QStringLiteral("--"), 18, colors, "accent", true);
  current_value_->setObjectName(QStringLiteral("timer_current_value"));
  target_value_ = make_text(QStringLiteral("0.50"), 18, colors, "success", true);
  target_value_->setObjectName(QStringLiteral("timer_target_value"));
  best_value_ = make_text(QStringLiteral("0.50"), 14, colors, "success");
  best_value_->setObjectName(QStringLiteral("timer_best_value"));

  slider_ = new QSlider(Qt::Horizontal);
  slider_->setObjectName(QStringLiteral("timer_slider"));
  slider_->setRange(0, kDefaultDivisions);
  slider_->setValue(0);
  slider_->setStyleSheet(
      QStringLiteral("QSlider::groove:horizontal { height: 4px; background: %1; "
                     "border-radius: 2px; }"
                     "QSlider::sub-page:horizontal { background: %2; border-radius: 2px; }"
                     "QSlider::add-page:horizontal { background: %1; border-radius: 2px; }"
                     "QSlider::handle:horizontal { background: %2; width: 16px; "
                     "margin: -6px 0; border-radius: 8px; }")
          .arg(css(colors, "border"), css(colors, "accent")));
  // Only the user's moves: code that sets the slider fires nothing.
  QObject::connect(slider_, &QSlider::actionTriggered, slider_,
                   [this](int) { set_target(position_value(slider_->sliderPosition()), false); });
  slider_frame_ = new QFrame;
  slider_frame_->setObjectName(QStringLiteral("timer_slider_frame"));
  update_slider_focus(false);

  for (const ButtonLook& look : kButtons) {
    auto* button = new QPushButton;
    button->setObjectName(QString::fromLatin1(look.name));
    button->setCursor(Qt::PointingHandCursor);
    button->setIcon(glyph_icon(look.icon, 18, to_qcolor(colors.find(look.text).value_or(""))));
    button->setIconSize(QSize(18, 18));
    button->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: %2; border: "
                                         "none; border-radius: 18px; padding: 9px 16px; "
                                         "font-size: 14px; font-weight: 600; }")
                              .arg(css(colors, look.fill), css(colors, look.text)));
    buttons_->push_back(button);
  }
  apply_button_ = qobject_cast<QPushButton*>((*buttons_)[0]);
  measure_button_ = qobject_cast<QPushButton*>((*buttons_)[1]);
  autodetect_button_ = qobject_cast<QPushButton*>((*buttons_)[2]);
  persist_button_ = qobject_cast<QPushButton*>((*buttons_)[3]);
  reset_button_ = qobject_cast<QPushButton*>((*buttons_)[4]);
  const auto wire = [this](QPushButton* button, void (TimerResolutionView::*handler)()) {
    QObject::connect(button, &QPushButton::clicked, button,
                     [this, handler] { (this->*handler)(); });
  };
  wire(apply_button_, &TimerResolutionView::on_apply);
  wire(measure_button_, &TimerResolutionView::on_measure);
  wire(autodetect_button_, &TimerResolutionView::_start_auto_detect);
  wire(persist_button_, &TimerResolutionView::on_persist);
  wire(reset_button_, &TimerResolutionView::on_reset);

  status_text_ = make_text(text("timer_status_ready", lang), 15, colors, "text_muted");
  status_text_->setObjectName(QStringLiteral("timer_status"));
  status_detail_ = make_text({}, 14, colors, "text_secondary");
  status_detail_->setObjectName(QStringLiteral("timer_status_detail"));
  resolution_label_ = make_text({}, 14, colors, "text_muted");
  resolution_value_ = make_text({}, 14, colors, "text_primary", true);
  resolution_value_->setObjectName(QStringLiteral("timer_measured_resolution"));
  sleep_label_ = make_text({}, 14, colors, "text_muted");
  sleep_value_ = make_text({}, 14, colors, "text_primary", true);
  sleep_value_->setObjectName(QStringLiteral("timer_measured_sleep"));
  for (QLabel* label : {resolution_label_, resolution_value_, sleep_label_, sleep_value_}) {
    label->hide();
  }
  retext(lang);
}

void TimerResolutionView::retext(const std::string& lang) {
  for (std::size_t i = 0; i < buttons_->size(); ++i) {
    (*buttons_)[i]->setText(text(kButtons[i].caption, lang));
    (*buttons_)[i]->setToolTip(text(kButtons[i].tooltip, lang));
  }
  resolution_label_->setText(text("timer_resolution_label", lang));
  sleep_label_->setText(text("timer_sleep_label", lang));
  if (status_is_ready_) status_text_->setText(text("timer_status_ready", lang));
}

void TimerResolutionView::build_column(const std::string& lang) {
  const auto& colors = ctx_.colors;
  auto* column = new QWidget;
  column->setObjectName(QStringLiteral("timer_column"));
  column->setStyleSheet(QStringLiteral("QWidget#timer_column { background: transparent; }"));
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  // Header: icon, title, info button, the current resolution chip.
  auto* header = row_layout(8);
  header->addWidget(make_icon("timer", 22, colors, "accent"));
  header->addWidget(make_text(text("timer_resolution", lang), 20, colors, "accent", true));
  QToolButton* info = make_icon_button("info_outline", 20);
  info->setObjectName(QStringLiteral("timer_info_button"));
  info->setToolTip(text("timer_resolution_info_title", lang));
  info->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: transparent; border: "
                                     "none; padding: 4px; }")
                          .arg(css(colors, "text_muted")));
  QObject::connect(info, &QToolButton::clicked, info, [this] {
    show_info_texts(ctx_, "timer_resolution_info_title", "timer_resolution_info_content");
  });
  header->addWidget(info);
  header->addStretch(1);
  QFrame* chip = make_card("timer_chip", "bg_card", 6, colors);
  auto* chip_row = row_layout(4);
  chip_row->setContentsMargins(12, 5, 12, 5);
  chip_row->addWidget(make_text(text("timer_current", lang), 14, colors, "text_muted"));
  chip_row->addWidget(current_value_);
  chip_row->addWidget(make_text(QStringLiteral("ms"), 14, colors, "text_muted"));
  chip->setLayout(chip_row);
  header->addWidget(chip);
  layout->addLayout(header);
  layout->addSpacing(12);

  // What each action does.
  QFrame* card = make_card("timer_info_card", "bg_card", 8, colors);
  auto* card_column = new QVBoxLayout(card);
  card_column->setContentsMargins(15, 15, 15, 15);
  card_column->setSpacing(4);
  QLabel* description = make_text(text("timer_info_desc", lang), 15, colors, "text_muted");
  description->setWordWrap(true);
  card_column->addWidget(description);
  card_column->addSpacing(10);
  for (const InfoRow& row : kInfoRows) {
    auto* line = row_layout(8);
    line->addWidget(make_icon(row.icon, 18, colors, row.color));
    line->addWidget(make_text(text(row.label, lang), 15, colors, row.color, true));
    QLabel* desc = make_text(text(row.desc, lang), 15, colors, "text_muted");
    desc->setWordWrap(true);
    line->addWidget(desc, 1);
    card_column->addLayout(line);
  }
  layout->addWidget(card);
  layout->addSpacing(12);

  // The target slider in its frame.
  delete slider_frame_->layout();
  auto* frame_column = new QVBoxLayout(slider_frame_);
  frame_column->setContentsMargins(12, 10, 12, 10);
  frame_column->setSpacing(4);
  auto* readouts = row_layout(4);
  readouts->addWidget(make_text(QStringLiteral("Target:"), 15, colors, "text_muted"));
  readouts->addWidget(target_value_);
  readouts->addWidget(make_text(QStringLiteral("ms"), 15, colors, "text_muted"));
  readouts->addStretch(1);
  readouts->addWidget(make_text(QStringLiteral("Best:"), 13, colors, "text_muted"));
  readouts->addWidget(best_value_);
  readouts->addWidget(make_text(QStringLiteral("ms"), 13, colors, "text_muted"));
  frame_column->addLayout(readouts);
  frame_column->addWidget(slider_);
  auto* hint = row_layout(4);
  hint->addWidget(make_icon("info_outline", 14, colors, "text_muted"));
  hint->addWidget(make_text(QStringLiteral("Use D-pad Left/Right to adjust when selected"), 13,
                            colors, "text_muted", false, true));
  hint->addStretch(1);
  frame_column->addLayout(hint);
  layout->addWidget(slider_frame_);
  layout->addSpacing(10);

  auto* button_row = row_layout(8);
  for (QAbstractButton* button : *buttons_) button_row->addWidget(button);
  button_row->addStretch(1);
  layout->addLayout(button_row);
  layout->addSpacing(10);

  // The status bar.
  QFrame* status_bar = make_card("timer_status_bar", "bg_card", 6, colors);
  auto* status_row = row_layout(4);
  status_row->setContentsMargins(10, 10, 10, 10);
  status_row->addWidget(make_icon("info", 16, colors, "text_muted"));
  status_row->addWidget(status_text_);
  status_row->addWidget(resolution_label_);
  status_row->addWidget(resolution_value_);
  status_row->addWidget(sleep_label_);
  status_row->addWidget(sleep_value_);
  status_row->addWidget(make_text(QStringLiteral(" - "), 12, colors, "text_muted"));
  status_row->addWidget(status_detail_, 1);
  status_bar->setLayout(status_row);
  layout->addWidget(status_bar);
  layout->addSpacing(8);

  QLabel* tip = make_text(text("timer_tip", lang), 14, colors, "text_muted", false, true);
  tip->setWordWrap(true);
  layout->addWidget(tip);
  layout->addStretch(1);

  auto* scroll = container_->findChild<QScrollArea*>(QStringLiteral("timer_scroll"));
  QWidget* old = scroll->takeWidget();
  scroll->setWidget(column);
  delete old;  // the long-lived widgets have moved to the new column
  column_ = column;
  column_layout_ = layout;
}

ViewParts TimerResolutionView::parts() {
  auto self = shared_from_this();
  ViewParts parts;
  parts.view_id = "timer_resolution";
  parts.name = "Timer Resolution";
  parts.view = container_;
  parts.buttons = buttons_;
  parts.nav.buttons.emplace("timer_buttons", buttons_);
  parts.nav.callbacks.emplace("update_slider_focus", std::function<void(bool)>([self](bool f) {
                                self->update_slider_focus(f);
                              }));
  parts.nav.callbacks.emplace("adjust_slider",
                              std::function<void(const std::string&)>(
                                  [self](const std::string& d) { self->adjust_slider(d); }));
  parts.rebuild = [self](const std::string& lang) { self->rebuild(lang); };
  parts.sync = [self] { return self->sync(); };
  return parts;
}

UiStep TimerResolutionView::sync() {
  utils::TimerResolution* timer = tool();
  if (!timer) return {};
  std::optional<utils::ResolutionRange> range;
  if (!range_loaded_) {
    try {
      range = timer->get_resolution_range();
      if (!range->success) range.reset();
    } catch (const std::exception& e) {
      ctx_.logger->warn("Could not load timer resolution range: {}", e.what());
    }
  }
  std::optional<double> current;
  try {
    current = timer->get_current_resolution();
  } catch (const std::exception&) {
  }
  return [self = shared_from_this(), range, current] {
    if (range && !self->range_loaded_) self->apply_range(*range);
    self->show_readout(current_readout(current));
  };
}

void TimerResolutionView::apply_range(const utils::ResolutionRange& range) {
  const double finest = utils::round_half_even(range.min_ms, 3);
  if (finest >= kSliderMax) {
    // Nothing finer than 1 ms is to be had: the slider offers the one value there is.
    slider_min_ = finest;
    slider_max_ = finest;
    divisions_ = 0;
    slider_->setRange(0, 0);
    slider_->setEnabled(false);
  } else {
    slider_min_ = finest;
    slider_max_ = kSliderMax;
    divisions_ = std::max<int>(kMinDivisions,
                               static_cast<int>(utils::whole_part((kSliderMax - finest) / 0.01)));
    slider_->setRange(0, divisions_);
    slider_->setEnabled(true);
  }
  slider_->setValue(0);
  _slider_value = finest;
  const QString shown = QString::fromStdString(utils::format_fixed(finest, 3));
  target_value_->setText(shown);
  best_value_->setText(shown);
  range_loaded_ = true;
  ctx_.logger->info("Timer resolution range: {}ms - {}ms (system best: {}ms)",
                    utils::format_fixed(range.min_ms, 3), utils::format_fixed(range.max_ms, 3),
                    utils::format_fixed(range.min_ms, 3));
}

double TimerResolutionView::position_value(int position) const {
  if (divisions_ <= 0) return slider_min_;
  return slider_min_ + position * (slider_max_ - slider_min_) / divisions_;
}

void TimerResolutionView::set_target(double value, bool move_slider) {
  const double clamped = std::clamp(value, slider_min_, slider_max_);
  _slider_value = utils::round_half_even(clamped, 3);
  target_value_->setText(QString::fromStdString(utils::format_fixed(_slider_value, 3)));
  if (move_slider && divisions_ > 0) {
    const double step = (slider_max_ - slider_min_) / divisions_;
    slider_->setValue(static_cast<int>(std::lround((clamped - slider_min_) / step)));
  }
}

void TimerResolutionView::adjust_slider(const std::string& direction) {
  if (ctx_.state.focus_area != "slider" || divisions_ <= 0) return;
  const int position = slider_->value() + (direction == "left" ? -1 : 1);
  slider_->setValue(std::clamp(position, 0, divisions_));
  set_target(position_value(slider_->value()), false);
}

void TimerResolutionView::update_slider_focus(bool focused) {
  const auto& colors = ctx_.colors;
  slider_frame_->setStyleSheet(
      focused ? QStringLiteral("QFrame#timer_slider_frame { background-color: %1; border: 3px "
                               "solid %2; border-radius: 8px; }")
                    .arg(css(colors, "bg_selected"), css(colors, "accent"))
              : QStringLiteral("QFrame#timer_slider_frame { background-color: %1; border: none; "
                               "border-radius: 8px; }")
                    .arg(css(colors, "bg_hover")));
  slider_frame_->update();
}

void TimerResolutionView::rebuild(const std::string& lang) {
  const auto body = [self = shared_from_this(), lang] {
    try {
      self->ctx_.logger->info("Starting rebuild of Timer Resolution with lang: {}", lang);
      self->retext(lang);
      self->build_column(lang);
      self->ctx_.logger->info("Timer Resolution view rebuilt with language: {}", lang);
    } catch (const std::exception& e) {
      self->ctx_.logger->error("Error rebuilding Timer Resolution view: {}", e.what());
    }
  };
  if (container_ && QThread::currentThread() == container_->thread()) {
    body();
  } else {
    post(body);
  }
}

void TimerResolutionView::set_status_text(const QString& value, std::string_view color_key) {
  status_text_->setText(value);
  set_color(status_text_, ctx_.colors, color_key);
}

void TimerResolutionView::show_readout(const Readout& readout) {
  current_value_->setText(QString::fromStdString(readout.text));
  set_color(current_value_, ctx_.colors, readout.color);
}

void TimerResolutionView::_reset_measure_display() {
  for (QLabel* label : {resolution_label_, resolution_value_, sleep_label_, sleep_value_}) {
    label->hide();
  }
  status_text_->show();
}

void TimerResolutionView::show_status(const TimerStatus& status) {
  status_is_ready_ = false;
  if (status.measure) {
    status_text_->hide();
    resolution_value_->setText(QString::fromStdString(status.measure->resolution));
    set_color(resolution_value_, ctx_.colors, status.measure->resolution_color);
    sleep_value_->setText(QString::fromStdString(status.measure->sleep));
    set_color(sleep_value_, ctx_.colors, status.measure->sleep_color);
    for (QLabel* label : {resolution_label_, resolution_value_, sleep_label_, sleep_value_}) {
      label->show();
    }
  } else {
    _reset_measure_display();
  }
  set_status_text(QString::fromStdString(status.status), status.status_color);
  status_detail_->setText(QString::fromStdString(status.detail));
}

void TimerResolutionView::show_start(Action action, double target) {
  const std::string shown = utils::format_fixed(target, 2);
  const auto [status, detail] = [&]() -> std::pair<std::string, std::string> {
    switch (action) {
      case Action::apply:
        return {fmt::format("Applying {}ms...", shown), ""};
      case Action::measure:
        return {"Measuring...", "Setting high priority for accuracy..."};
      case Action::auto_detect:
        return {"Auto-detecting best resolution...", "Testing multiple values (~8 seconds)"};
      case Action::persist:
        return {"Installing persistence...", fmt::format("Setting up {}ms on startup", shown)};
      case Action::reset:
        break;
    }
    return {"Resetting...", "Removing persistence and restoring defaults"};
  }();
  status_is_ready_ = false;
  set_status_text(QString::fromStdString(status), "accent");
  status_detail_->setText(QString::fromStdString(detail));
}

void TimerResolutionView::on_apply() { run_action(Action::apply); }
void TimerResolutionView::on_measure() { run_action(Action::measure); }
void TimerResolutionView::_start_auto_detect() { run_action(Action::auto_detect); }
void TimerResolutionView::on_persist() { run_action(Action::persist); }
void TimerResolutionView::on_reset() { run_action(Action::reset); }

void TimerResolutionView::run_action(Action action) {
  if (!ctx_.set_busy(true)) {
    ctx_.logger->info("Timer action ignored: another action is running");
    return;
  }
  _reset_measure_display();
  const double target = _slider_value;
  show_start(action, target);
  start_daemon_thread(QStringLiteral("timer_action"), [self = shared_from_this(), action, target] {
    TimerStatus status;
    try {
      status = self->work(action, target);
    } catch (const std::exception& e) {
      const bool measuring = action == Action::measure || action == Action::auto_detect;
      status = failure_status(e.what(), measuring ? kMeasureCut : kActionCut);
    }
    self->post([self, status] { self->show_status(status); });
    self->ctx_.set_busy(false);
  });
}

TimerStatus TimerResolutionView::work(Action action, double target) {
  utils::TimerResolution* timer = tool();
  if (!timer) throw std::runtime_error("the timer tool is not available");
  const auto refresh_readout = [this, timer] {
    const Readout readout = current_readout(timer->get_current_resolution());
    post([self = shared_from_this(), readout] { self->show_readout(readout); });
  };
  switch (action) {
    case Action::apply: {
      const bool before = timer->has_global_timer_resolution_requests();
      const bool applied = timer->set_timer_resolution(target, true, true);
      sleeper_.sleep_for(500ms);
      refresh_readout();
      const bool after = timer->has_global_timer_resolution_requests();
      if (applied) {
        ctx_.app_settings.update([target](utils::AppSettings& settings) {
          settings["timer_resolution_applied"] = true;
          settings["timer_resolution_value"] = target;
        });
      }
      return apply_status(applied, before, after);
    }
    case Action::reset: {
      const auto outcome = timer->remove_persistence();
      sleeper_.sleep_for(300ms);
      refresh_readout();
      // The start-up re-apply ends even when part of the persistence could not be removed.
      ctx_.app_settings.update([](utils::AppSettings& settings) {
        settings.erase("timer_resolution_applied");
        settings.erase("timer_resolution_value");
      });
      return reset_status(outcome);
    }
    case Action::measure:
      return measure_status(timer->measure_sleep_precision(7, 1.0));
    case Action::persist: {
      const auto outcome = timer->install_with_persistence(target);
      sleeper_.sleep_for(500ms);
      return persist_status(outcome, target);
    }
    case Action::auto_detect:
      break;
  }
  const utils::AutoDetectResult result = timer->auto_detect_best_resolution(
      [this](const std::string& status, int, double, const utils::ResolutionTestResult* record) {
        std::optional<double> sleep;
        if (record) sleep = record->avg_sleep;
        post([self = shared_from_this(), status, sleep] {
          self->set_status_text(QString::fromStdString(status), "accent");
          if (sleep) {
            self->status_detail_->setText(
                QString::fromStdString(fmt::format("Sleep: {}ms", utils::format_fixed(*sleep, 2))));
          }
        });
      });
  if (result.success) {
    post([self = shared_from_this(), best = result.best_resolution] {
      self->set_target(best, true);
    });
    refresh_readout();
  }
  return auto_detect_status(result);
}

std::vector<ViewParts> build_timer_resolution_view(ViewContext& context,
                                                   platform::Sleeper& sleeper) {
  auto view = std::make_shared<TimerResolutionView>(context, sleeper);
  return {view->parts()};
}

}  // namespace views
