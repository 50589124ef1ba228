#include "views/switch_page.h"

#include <algorithm>
#include <exception>
#include <utility>

#include <fmt/format.h>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include "views/icons.h"
#include "views/overlay_host.h"
#include "views/styled_button.h"

namespace views {
namespace {

// The page's own look: texts, cards and the progress card.
QString page_style_sheet(const utils::ColorTable& colors) {
  return QStringLiteral(
             "QLabel#page_title { color: %1; font-size: 24px; font-weight: bold; }"
             "QLabel#page_title_icon { color: %1; }"
             "QLabel#page_subtitle { color: %2; font-size: 15px; }"
             "QLabel#page_info { color: %1; font-size: 13px; }"
             "QFrame#info_card { background-color: %3; }"
             "QScrollArea#page_content, QWidget#page_column { background: transparent; border: "
             "none; }"
             "QLabel#progress_status { color: %2; font-size: 13px; }"
             "QLabel#progress_percent { color: %1; font-size: 14px; font-weight: bold; }"
             "QLabel#progress_errors { color: %4; font-size: 12px; }"
             "QProgressBar#progress_bar { background-color: #333333; border: none; "
             "border-radius: 4px; }"
             "QProgressBar#progress_bar::chunk { background-color: %1; border-radius: 4px; }"
             "QFrame#dns_panel { background-color: %5; border-radius: 8px; }"
             "QLabel#dns_header { color: %6; font-size: 12px; font-weight: bold; }"
             "QLabel#dns_winner { color: %7; font-size: 13px; font-weight: bold; }")
      .arg(css_color(colors.accent), css_color(colors.text_secondary), css_color(colors.bg_card),
           css_color(colors.warning), css_color(colors.bg_primary), css_color(colors.text_primary),
           css_color(colors.success));
}

QLabel* named_label(const QString& text, const char* name, bool wrap = true) {
  auto* label = new QLabel(text);
  label->setObjectName(QString::fromLatin1(name));
  label->setWordWrap(wrap);
  return label;
}

// The page's scrolling column: never squeezed below the height its content needs at its
// width, so the scroll area scrolls instead of compressing cards and buttons.
class PageColumn final : public QWidget {
 public:
  [[nodiscard]] QSize minimumSizeHint() const override {
    const QSize least = QWidget::minimumSizeHint();
    const int needed = hasHeightForWidth() ? heightForWidth(width()) : sizeHint().height();
    return {least.width(), std::max(least.height(), needed)};
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    if (event->size().width() != event->oldSize().width()) updateGeometry();
  }
};

bool on_ui_thread() {
  const auto* app = QCoreApplication::instance();
  return !app || QThread::currentThread() == app->thread();
}

}  // namespace

void run_on_ui_thread_and_wait(const std::function<void()>& fn) {
  if (on_ui_thread()) {
    fn();
    return;
  }
  QMetaObject::invokeMethod(QCoreApplication::instance(), fn, Qt::BlockingQueuedConnection);
}

SwitchPage::SwitchPage(ViewContext& ctx, const SwitchPagePlan& plan, OptionRecord& options,
                       CatalogueBuilder catalogue)
    : ctx_(ctx),
      plan_(plan),
      options_(options),
      factory_(std::make_unique<SwitchFactory>(
          SwitchFactoryContext{.page = ctx.page,
                               .overlays = &ctx.overlays,
                               .state_lock = &ctx.state_lock,
                               .get_text = ctx.get_text,
                               .get_lang_fn = ctx.get_lang,
                               .colors = &ctx.colors,
                               .show_info_dialog = ctx.show_info_dialog})),
      catalogue_(std::move(catalogue)) {
  SwitchPageBinding binding = plan.binding;
  binding.options = &options_;
  binding.rows = lists_.all;
  synchroniser_ = std::make_unique<SwitchSynchroniser>(
      ctx.state, std::move(binding), wall_seconds_of(ctx.clock), ctx.CACHE_TTL, ctx.logger);
  build_frame();
  runner_ = std::make_unique<ApplyRunner>(
      ctx, plan.kind, options_, run_widgets_,
      RunnerHooks{
          .sync = [this](bool force) { return synchroniser_->sync_switches_generic(force); },
          .drop_cache = [this] { synchroniser_->drop_cache(); },
          .adjust =
              [this](optimizers::OptionsRecord& record) {
                if (run_adjust_) run_adjust_(record);
              },
          .reveal_card = [this] { reveal_progress_card(); }});
}

void SwitchPage::reveal_progress_card() {
  // Once the layouts have made room for the card.
  QTimer::singleShot(0, content_,
                     [this] { content_->ensureWidgetVisible(run_widgets_.card, 0, 20); });
}

SwitchPage::~SwitchPage() = default;

void SwitchPage::build_frame() {
  const utils::ColorTable& colors = ctx_.colors;
  const std::string lang = ctx_.get_lang();
  auto text = [&](std::string_view key) { return to_qstring(ctx_.get_text(key, lang)); };

  view_ = new QWidget;
  view_->setObjectName(QString::fromLatin1(plan_.view_id.data(), plan_.view_id.size()));
  view_->setStyleSheet(page_style_sheet(colors));
  view_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  auto* root = new QVBoxLayout(view_);
  root->setContentsMargins(plan_.padding, plan_.padding, plan_.padding, plan_.padding);

  auto* column_widget = new PageColumn;
  column_widget->setObjectName(QStringLiteral("page_column"));
  auto* column = new QVBoxLayout(column_widget);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* title_row = new QHBoxLayout;
  title_row->setSpacing(10);
  QLabel* icon = make_icon_label(plan_.title_icon, 30);
  icon->setObjectName(QStringLiteral("page_title_icon"));
  title_row->addWidget(icon);
  title_ =
      named_label(plan_.title_key.empty() ? to_qstring(plan_.title_literal) : text(plan_.title_key),
                  "page_title", false);
  title_row->addWidget(title_, 1);
  column->addLayout(title_row);
  subtitle_ = named_label(text(plan_.subtitle_key), "page_subtitle");
  column->addWidget(subtitle_);
  column->addSpacing(plan_.gap_after_subtitle);

  auto* info_card = new QFrame;
  info_card->setObjectName(QStringLiteral("info_card"));
  info_card->setStyleSheet(
      QStringLiteral("QFrame#info_card { border-radius: %1px; }").arg(plan_.info_radius));
  auto* info_layout = new QVBoxLayout(info_card);
  info_layout->setContentsMargins(plan_.info_padding);
  info_ = named_label(text(plan_.info_key), "page_info");
  info_layout->addWidget(info_);
  column->addWidget(info_card);
  column->addSpacing(plan_.gap_after_info);

  container_ = new QFrame;
  container_->setObjectName(QStringLiteral("switch_container"));
  container_->setStyleSheet(
      QStringLiteral("QFrame#switch_container { background-color: %1; border-radius: %2px; }")
          .arg(plan_.container_fill.empty() ? QStringLiteral("transparent")
                                            : css_color(plan_.container_fill))
          .arg(plan_.container_radius));
  container_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  auto* container_layout = new QVBoxLayout(container_);
  const int pad = plan_.container_padding;
  container_layout->setContentsMargins(pad, pad, pad, pad);
  column->addWidget(container_, 1);

  column->addWidget(build_progress_card());
  column->addSpacing(plan_.gap_after_progress);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(10);
  apply_ = make_button("sync", plan_.apply_key, plan_.apply_look, "apply_button");
  const ApplyLook plain{colors.bg_card, colors.text_primary, {}};
  optimize_all_ = make_button("toggle_on", plan_.optimize_key, plain, "optimize_all_button");
  restore_all_ = make_button("toggle_off", plan_.restore_key, plain, "restore_all_button");
  for (QPushButton* button : {apply_, optimize_all_, restore_all_}) buttons->addWidget(button);
  buttons->addStretch(1);
  column->addLayout(buttons);
  QObject::connect(apply_, &QPushButton::clicked, apply_, [this] { on_apply_clicked(); });
  QObject::connect(optimize_all_, &QPushButton::clicked, optimize_all_,
                   [this] { toggle_all(true); });
  QObject::connect(restore_all_, &QPushButton::clicked, restore_all_,
                   [this] { toggle_all(false); });

  content_ = new QScrollArea;
  content_->setObjectName(QStringLiteral("page_content"));
  content_->setWidget(column_widget);
  content_->setWidgetResizable(true);
  content_->setFrameShape(QFrame::NoFrame);
  content_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  root->addWidget(content_);
  view_->hide();
}

QFrame* SwitchPage::build_progress_card() {
  const utils::ColorTable& colors = ctx_.colors;
  run_widgets_.status =
      named_label(QStringLiteral("Applying changes..."), "progress_status", false);
  run_widgets_.percent = named_label(QStringLiteral("0%"), "progress_percent", false);
  run_widgets_.bar = new QProgressBar;
  run_widgets_.bar->setObjectName(QStringLiteral("progress_bar"));
  run_widgets_.bar->setRange(0, 100);
  run_widgets_.bar->setValue(0);
  run_widgets_.bar->setTextVisible(false);
  run_widgets_.bar->setFixedHeight(8);
  run_widgets_.errors = named_label({}, "progress_errors");
  run_widgets_.errors->hide();
  QList<QWidget*> extras{run_widgets_.errors};
  if (plan_.kind == SwitchPageKind::full) {
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("dns_panel"));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(10, 8, 10, 4);
    layout->setSpacing(4);
    layout->addWidget(named_label(QStringLiteral("DNS Benchmark"), "dns_header"));
    auto* rows_widget = new QWidget;
    rows_widget->setObjectName(QStringLiteral("dns_rows"));
    run_widgets_.dns_rows = new QVBoxLayout(rows_widget);
    run_widgets_.dns_rows->setContentsMargins(0, 0, 0, 0);
    run_widgets_.dns_rows->setSpacing(2);
    layout->addWidget(rows_widget);
    run_widgets_.dns_winner = named_label({}, "dns_winner");
    layout->addWidget(run_widgets_.dns_winner);
    panel->hide();
    run_widgets_.dns_panel = panel;
    extras << panel;
  }
  QFrame* card = ctx_.create_progress_container
                     ? ctx_.create_progress_container(run_widgets_.status, run_widgets_.percent,
                                                      run_widgets_.bar, extras)
                     : create_progress_container(run_widgets_.status, run_widgets_.percent,
                                                 run_widgets_.bar, colors, extras);
  card->hide();
  run_widgets_.card = card;
  return card;
}

QPushButton* SwitchPage::make_button(std::string_view icon, std::string_view caption_key,
                                     const ApplyLook& look, const char* name) {
  return make_styled_button(to_qstring(ctx_.get_text(caption_key, ctx_.get_lang())), icon,
                            look.text, {look.fill, look.text, look.border},
                            QString::fromLatin1(name));
}

void SwitchPage::set_notice(QWidget* notice) {
  notice_ = notice;
  view_->layout()->replaceWidget(content_, notice);
  content_->hide();
}

ViewParts SwitchPage::parts() {
  ViewParts parts{
      .view_id = std::string(plan_.view_id), .name = std::string(plan_.name), .view = view_};
  const std::shared_ptr<SwitchPage> self = shared_from_this();
  parts.rebuild = [self](const std::string& lang) { self->rebuild(lang); };
  parts.sync = [self] { return self->synchroniser_->sync_switches_generic(false); };
  parts.on_show = [self] { return self->synchroniser_->apply_cached_on_show(); };
  parts.ensure_built = [self] { self->ensure_built(); };
  parts.rest_color = "bg_hover";
  parts.switch_containers = lists_.all;
  if (notice_) {
    parts.nav.containers.emplace(plan_.left_nav, std::make_shared<RowList>());
    parts.nav.containers.emplace(plan_.right_nav, std::make_shared<RowList>());
    return parts;
  }
  parts.buttons = std::make_shared<ButtonList>(ButtonList{apply_, optimize_all_, restore_all_});
  parts.nav.containers.emplace(plan_.left_nav, lists_.left);
  parts.nav.containers.emplace(plan_.right_nav, lists_.right);
  if (!plan_.all_nav.empty()) parts.nav.containers.emplace(plan_.all_nav, lists_.all);
  parts.nav.buttons.emplace(plan_.apply_nav, std::make_shared<ButtonList>(ButtonList{apply_}));
  if (!plan_.content_nav.empty()) {
    parts.nav.widgets.emplace(plan_.content_nav, static_cast<QWidget*>(content_));
  }
  return parts;
}

void SwitchPage::ensure_built() {
  if (built_) return;
  try {
    fill_container(ctx_.get_lang());
    built_ = true;
  } catch (const std::exception& e) {
    ctx_.logger->error("Building the {} switches failed: {}", plan_.name, e.what());
  }
}

void SwitchPage::fill_container(const std::string& lang) {
  QWidget* content = catalogue_ ? catalogue_(*this, lang) : nullptr;
  if (catalogue_widget_) {
    container_->layout()->removeWidget(catalogue_widget_);
    catalogue_widget_->deleteLater();
  }
  catalogue_widget_ = content;
  if (content) container_->layout()->addWidget(content);
}

void SwitchPage::retext(const std::string& lang) {
  auto text = [&](std::string_view key) { return to_qstring(ctx_.get_text(key, lang)); };
  if (!notice_) {
    if (!plan_.title_key.empty()) title_->setText(text(plan_.title_key));
    subtitle_->setText(text(plan_.subtitle_key));
    info_->setText(text(plan_.info_key));
  }
  apply_->setText(text(plan_.apply_key));
  optimize_all_->setText(text(plan_.optimize_key));
  restore_all_->setText(text(plan_.restore_key));
}

void SwitchPage::rebuild(const std::string& lang) {
  run_on_ui_thread_and_wait([this, &lang] {
    try {
      built_ = true;
      retext(lang);
      if (!notice_) fill_container(lang);
      if (retext_extra_) retext_extra_(lang);
      view_->update();
      ctx_.logger->info("{}",
                        fmt::format(fmt::runtime(plan_.retexted_log), fmt::arg("lang", lang)));
    } catch (const std::exception& e) {
      ctx_.logger->error(
          "{}", fmt::format(fmt::runtime(plan_.retext_error_log), fmt::arg("error", e.what())));
    }
  });
}

void SwitchPage::toggle_all(bool value) {
  const auto skip = keys_without_row(options_, *lists_.all, ctx_.state_lock);
  toggle_all_switches(options_, *lists_.all, value, ctx_.page, ctx_.state_lock, skip);
}

void SwitchPage::on_apply_clicked() {
  const std::string lang = ctx_.get_lang();
  if (!ctx_.show_confirmation_dialog) return;
  ctx_.show_confirmation_dialog(to_qstring(ctx_.get_text("confirm_apply_title", lang)),
                                to_qstring(ctx_.get_text(plan_.confirm_key, lang)),
                                [this] { runner_->start(); });
}

}  // namespace views
