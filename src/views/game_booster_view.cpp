// The Game Booster screen's layout, synchronisation and re-text.
#include "views/game_booster_view.h"

#include <exception>

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "optimizers/optimizer.h"
#include "views/icons.h"
#include "views/ui_helpers.h"
#include "views/widget_kit.h"

namespace views {
namespace {

constexpr const char* kDeactivateFill = "#ef4444";

// Makes one of the two boost buttons. Both get the same fixed size, so the layout does not jump
// when one replaces the other. The icon gets its colour separately because the style sheet colours
// only the caption.
QPushButton* make_big_button(const char* name, const QString& caption, std::string_view icon,
                             std::string_view fill_css, const QString& text_css,
                             const QColor& icon_color) {
  auto* button = new QPushButton(caption);
  button->setObjectName(QString::fromLatin1(name));
  button->setFixedSize(250, 60);
  button->setCursor(Qt::PointingHandCursor);
  // The page's navigation drives the keys; a focused button that hides or disables itself
  // would hand Qt's focus on and scroll the page to it.
  button->setFocusPolicy(Qt::NoFocus);
  button->setIcon(icon_image(icon, 22, icon_color));
  button->setIconSize(QSize(22, 22));
  QFont font = button->font();
  font.setPixelSize(20);
  font.setBold(true);
  button->setFont(font);
  // The disabled rule repeats the text colour, so the caption does not turn grey while run_flow
  // holds the button disabled. The fill is passed with its length because a string_view need not
  // end in a null character.
  button->setStyleSheet(
      QStringLiteral("QPushButton { background-color: %1; color: %2;"
                     " border: none; border-radius: 12px; }"
                     "QPushButton:disabled { color: %2; }")
          .arg(QString::fromUtf8(fill_css.data(), static_cast<qsizetype>(fill_css.size())),
               text_css));
  return button;
}

}  // namespace

// Stores the reference and nothing else, so the context has to outlive the view. The widgets wait
// for build(), because weak_from_this() gives an empty pointer until a shared_ptr owns the object.
GameBoosterView::GameBoosterView(ViewContext& context) : ctx_(context) {}

// Asks for the language on each call, so a label written after a language change comes out in the
// new one. The builders' local t is bound to one language instead.
QString GameBoosterView::text(std::string_view key) const {
  return to_qstring(ctx_.get_text(key, ctx_.get_lang()));
}

// Uses container_ as the receiver. It is null until the end of build(), so the building steps
// before that must not post.
void GameBoosterView::post(std::function<void()> fn) const {
  post_to_ui(container_, std::move(fn));
}

// Creates the widgets that later code changes, but places none of them. It has to run before
// build_booster_card, which adds these pointers to its layouts.
void GameBoosterView::build_widgets(const std::string& lang) {
  const auto& colors = ctx_.colors;
  const auto t = [&](std::string_view key) { return to_qstring(ctx_.get_text(key, lang)); };
  status_text_ = make_text(t("ready_to_boost"), 16, colors, "text_secondary");
  status_text_->setObjectName(QStringLiteral("booster_status_text"));
  status_text_->setWordWrap(true);
  ram_text_ = make_text(QStringLiteral("0 MB"), 50, colors, "accent", true);
  ram_text_->setObjectName(QStringLiteral("booster_ram_text"));
  ram_label_ = make_text(t("ram_available_to_free"), 14, colors, "text_secondary");
  ram_label_->setObjectName(QStringLiteral("booster_ram_label"));
  processes_text_ =
      make_text(t("processes_count").replace(QStringLiteral("{count}"), QStringLiteral("0")), 16,
                colors, "text_secondary");
  processes_text_->setObjectName(QStringLiteral("booster_processes_text"));
  for (QLabel* label : {ram_text_, ram_label_, processes_text_}) {
    label->setAlignment(Qt::AlignCenter);
  }
  activate_btn_ = make_big_button("booster_activate_btn", t("activate_boost"), "rocket_launch",
                                  css(colors, "accent").toStdString(), css(colors, "bg_dark"),
                                  to_qcolor(colors.bg_dark));
  deactivate_btn_ =
      make_big_button("booster_deactivate_btn", t("deactivate_boost"), "stop", kDeactivateFill,
                      css(colors, "text_primary"), to_qcolor(colors.text_primary));
  // The first display is the idle one, matching shows_active_ being false: Activate shown,
  // Deactivate hidden.
  deactivate_btn_->setVisible(false);
  progress_ = new QProgressBar;
  progress_->setObjectName(QStringLiteral("booster_progress"));
  // progress_callback passes its percent to the bar unscaled, so the range has to stay 0 to 100.
  progress_->setRange(0, 100);
  progress_->setTextVisible(false);
  progress_->setFixedHeight(6);
  progress_->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none;"
                                          " border-radius: 3px; }"
                                          "QProgressBar::chunk { background: %2;"
                                          " border-radius: 3px; }")
                               .arg(css(colors, "bg_card"), css(colors, "accent")));
  // run_flow shows the bar for the length of an action and hides it again.
  progress_->setVisible(false);
  refresh_btn_ = make_icon_button("refresh", 20);
  refresh_btn_->setFixedSize(24, 24);
  refresh_btn_->setObjectName(QStringLiteral("booster_refresh_btn"));
  refresh_btn_->setToolTip(t("refresh_stats"));
  refresh_btn_->setStyleSheet(
      QStringLiteral("QToolButton { color: %1; border: none; background: transparent; }")
          .arg(css(colors, "text_secondary")));
  // The lists are filled in place, because parts() shares these same list objects with the
  // navigation. The two lists of one button let it tell which boost button has the focus and so
  // which look to paint.
  buttons_->assign({activate_btn_, deactivate_btn_});
  activate_list_->assign({activate_btn_});
  deactivate_list_->assign({deactivate_btn_});
}

// Places the widgets from build_widgets. The status text takes the spare width and so pushes the
// refresh button to the right edge. A hidden widget takes no room in a Qt layout, so the equal
// stretches centre whichever boost button is shown.
QWidget* GameBoosterView::build_booster_card() {
  QFrame* card = make_card(QStringLiteral("booster_card"), "bg_card", 12, ctx_.colors);
  auto* column = column_layout(0);
  column->setContentsMargins(25, 25, 25, 25);
  auto* top = row_layout(8);
  top->addWidget(status_text_, 1);
  top->addWidget(refresh_btn_);
  column->addLayout(top);
  column->addSpacing(10);
  column->addWidget(ram_text_);
  column->addWidget(ram_label_);
  column->addWidget(processes_text_);
  column->addSpacing(15);
  column->addWidget(progress_);
  column->addSpacing(10);
  auto* actions = row_layout(10);
  actions->addStretch(1);
  actions->addWidget(activate_btn_);
  actions->addWidget(deactivate_btn_);
  actions->addStretch(1);
  column->addLayout(actions);
  card->setLayout(column);
  return card;
}

// Deals the categories out to two columns and records each row in the list of its column, in the
// same order. The navigation addresses rows by their index in these lists, so layout and list must
// stay in step.
QWidget* GameBoosterView::build_category_card() {
  QFrame* card = make_card(QStringLiteral("booster_categories_card"), "bg_card", 12, ctx_.colors);
  auto* grid = row_layout(15);
  grid->setContentsMargins(15, 15, 15, 15);
  auto* left = column_layout(8);
  auto* right = column_layout(8);
  const auto table = optimizers::Torvane::get_game_booster_categories();
  for (std::size_t i = 0; i < table.size(); ++i) {
    // Even positions go left and odd ones right: of five categories, 0, 2 and 4 land on the left
    // and 1 and 3 on the right.
    QWidget* row = create_booster_category(*table[i].second);
    (i % 2 == 0 ? left : right)->addWidget(row);
    (i % 2 == 0 ? left_containers_ : right_containers_)->push_back(row);
  }
  // The stretch at the end keeps the rows at the top when the other column is longer.
  left->addStretch(1);
  right->addStretch(1);
  grid->addLayout(left, 1);
  grid->addLayout(right, 1);
  grid->setObjectName(QStringLiteral("booster_categories_grid"));
  card->setLayout(grid);
  return card;
}

// Builds from the inside out: the shared widgets, the column of cards, the scroll area around it
// and last the container. Button handlers are connected at the end, when the members they use are
// set.
void GameBoosterView::build() {
  const std::string lang = ctx_.get_lang();
  const auto& colors = ctx_.colors;
  const auto t = [&](std::string_view key) { return to_qstring(ctx_.get_text(key, lang)); };
  build_widgets(lang);

  auto* column_widget = new QWidget;
  column_widget->setObjectName(QStringLiteral("game_booster_column"));
  column_widget->setStyleSheet(
      QStringLiteral("QWidget#game_booster_column { background: transparent; }"));
  auto* column = column_layout(0);
  column->setContentsMargins(0, 0, 12, 0);  // the cards keep clear of the scroll bar
  auto* title_row = row_layout(10);
  title_row->addWidget(make_icon("speed", 30, colors, "accent"));
  title_row->addWidget(make_text(QStringLiteral("Game Booster"), 24, colors, "accent", true));
  QToolButton* info = make_icon_button("info_outline", 20);
  info->setFixedSize(28, 28);  // the glyph and its padding, not the font's wide spaces
  info->setToolTip(t("game_booster_info_title"));
  info->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; padding: 4px; }")
                          .arg(css(colors, "text_muted")));
  QObject::connect(info, &QToolButton::clicked, [this] {
    show_info_texts(ctx_, "game_booster_info_title", "game_booster_info_content");
  });
  title_row->addWidget(info);
  title_row->addStretch(1);
  column->addLayout(title_row);
  subtitle_ = make_text(t("game_booster_full_subtitle"), 15, colors, "text_secondary");
  subtitle_->setWordWrap(true);
  column->addWidget(subtitle_);
  column->addSpacing(15);
  column->addWidget(build_booster_card());
  column->addSpacing(20);
  heading_ = make_weighted_text(t("what_to_close"), 16, QFont::DemiBold, colors, "text_primary");
  column->addWidget(heading_);
  column->addSpacing(10);
  column->addWidget(build_category_card());
  column->addSpacing(15);
  auto* note_row = row_layout(8);
  note_row->addWidget(make_icon("info_outline", 18, colors, "text_muted"), 0, Qt::AlignTop);
  restore_note_ = make_text(t("booster_restore_info"), 13, colors, "text_muted");
  restore_note_->setWordWrap(true);
  note_row->addWidget(restore_note_, 1);
  column->addLayout(note_row);
  // Without an auto booster section_ stays empty, and parts() and sync() check for that before
  // using it.
  if (ctx_.auto_booster != nullptr) {
    std::shared_ptr<AutoBoosterPanel> panel;
    section_ = build_auto_booster_section(ctx_, panel);
    column->addSpacing(25);
    column->addWidget(section_->container);
  }
  column->addStretch(1);
  column_widget->setLayout(column);

  auto* scroll = new QScrollArea;
  // Lets the column follow the width of the viewport, so the word-wrapped labels break their lines
  // instead of running out of sight.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
  scroll->setWidget(column_widget);
  container_ = new QWidget;
  container_->setObjectName(QStringLiteral("game_booster_view"));
  auto* outer = column_layout(0);
  outer->setContentsMargins(20, 20, 20, 20);
  outer->addWidget(scroll);
  container_->setLayout(outer);
  // Starts hidden, and nothing in this class shows the container again; that is left to whoever
  // receives it through parts().
  container_->setVisible(false);

  const std::weak_ptr<GameBoosterView> weak = weak_from_this();
  QObject::connect(activate_btn_, &QPushButton::clicked, [weak] {
    if (const auto self = weak.lock()) self->on_activate_boost();
  });
  QObject::connect(deactivate_btn_, &QPushButton::clicked, [weak] {
    if (const auto self = weak.lock()) self->on_deactivate_boost();
  });
  QObject::connect(refresh_btn_, &QToolButton::clicked, [weak] {
    if (const auto self = weak.lock()) self->on_refresh_stats();
  });
}

// Must follow build(), since it hands out the container and the filled lists. The lists go out as
// shared pointers, so the navigation sees later changes to them. The string keys have to match
// those the navigation looks up.
ViewParts GameBoosterView::parts() {
  ViewParts parts;
  parts.view_id = "game_booster";
  parts.name = "Game Booster";
  parts.view = container_;
  parts.nav.containers["booster_left"] = left_containers_;
  parts.nav.containers["booster_right"] = right_containers_;
  parts.nav.buttons["game_booster_buttons"] = buttons_;
  parts.nav.buttons["booster_activate"] = activate_list_;
  parts.nav.buttons["booster_deactivate"] = deactivate_list_;
  if (section_) {
    // The panel's entries join the screen's own maps; an entry with a key already in use would
    // replace the earlier one.
    for (const auto& [key, value] : section_->nav.widgets) parts.nav.widgets[key] = value;
    for (const auto& [key, value] : section_->nav.callbacks) parts.nav.callbacks[key] = value;
  }
  const std::weak_ptr<GameBoosterView> weak = weak_from_this();
  parts.rebuild = [weak](const std::string& lang) {
    if (const auto self = weak.lock()) self->rebuild(lang);
  };
  // Once the view is gone the closure returns an empty step, so a caller has to test a step before
  // running it.
  parts.sync = [weak]() -> UiStep {
    const auto self = weak.lock();
    return self ? self->sync() : UiStep{};
  };
  parts.rest_color = "bg_dark";
  return parts;
}

// Works in two halves: the reading is done on the calling thread, and the returned step does the
// widget changes on the UI thread. Idle gives the current potential, a running boost gives its
// stored stats, and a failed reading gives an empty step.
UiStep GameBoosterView::sync() {
  if (section_ && section_->sync) section_->sync();
  const std::weak_ptr<GameBoosterView> weak = weak_from_this();
  if (!active()) {
    const auto potential = read_potential();
    if (!potential) return {};
    return [weak, stats = *potential] {
      if (const auto self = weak.lock()) self->show_potential(stats);
    };
  }
  GameBoosterStats stats;
  {
    std::lock_guard guard(ctx_.state_lock);
    stats = ctx_.game_booster_state.stats;
  }
  return [weak, stats] {
    const auto self = weak.lock();
    // shows_active_ belongs to the UI thread, so it is tested inside the step and not when the
    // step is made. A display that already shows the boost is left as it is.
    if (self && !self->shows_active_)
      self->show_active_display(stats.ram_freed, stats.processes_killed);
  };
}

void GameBoosterView::rebuild(const std::string& lang) {
  try {
    const auto t = [&](std::string_view key) { return to_qstring(ctx_.get_text(key, lang)); };
    post([this, t] {
      subtitle_->setText(t("game_booster_full_subtitle"));
      heading_->setText(t("what_to_close"));
      restore_note_->setText(t("booster_restore_info"));
      activate_btn_->setText(t("activate_boost"));
      deactivate_btn_->setText(t("deactivate_boost"));
      // During a boost these two labels carry the boost's own texts, which the idle captions must
      // not replace.
      if (!shows_active_) {
        status_text_->setText(t("ready_to_boost"));
        ram_label_->setText(t("ram_available_to_free"));
      }
      ctx_.page->update();
    });
    ctx_.logger->info("Game Booster texts updated for lang: {}", lang);
  } catch (const std::exception& ex) {
    ctx_.logger->error("Error rebuilding Game Booster view: {}", ex.what());
  }
}

// The handler on the container's destroyed signal holds the lasting strong reference to the view.
// Without it the view would end with this function, and the weak pointers in the button handlers,
// parts.rebuild and parts.sync would lock to nothing. make_shared has to come before build(),
// which relies on weak_from_this().
std::vector<ViewParts> build_game_booster_view(ViewContext& context) {
  auto view = std::make_shared<GameBoosterView>(context);
  view->build();
  auto parts = view->parts();
  // The screen lives as long as its widgets.
  QObject::connect(view->container(), &QObject::destroyed, [view]() mutable { view.reset(); });
  return {std::move(parts)};
}

}  // namespace views
