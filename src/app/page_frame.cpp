#include "app/page_frame.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/startup_checks.h"
#include "views/icons.h"
#include "views/window_chrome.h"

namespace app {
namespace {

constexpr int kResizeMargin = 6;

QFrame* divider(bool vertical) {
  auto* line = new QFrame;
  line->setObjectName(QStringLiteral("divider"));
  if (vertical) {
    line->setFixedWidth(1);
  } else {
    line->setFixedHeight(1);
  }
  return line;
}

QWidget* styled_box(const char* name) {
  auto* box = new QWidget;
  box->setObjectName(QString::fromLatin1(name));
  box->setAttribute(Qt::WA_StyledBackground);
  return box;
}

QLabel* named_label(const QString& text, const char* name) {
  auto* label = new QLabel(text);
  label->setObjectName(QString::fromLatin1(name));
  return label;
}

QWidget* make_shadow_badge() {
  auto* badge = new QFrame;
  badge->setObjectName(QStringLiteral("shadow_badge"));
  auto* row = new QHBoxLayout(badge);
  row->setContentsMargins(8, 3, 8, 3);
  row->setSpacing(4);
  QLabel* shield = views::make_icon_label("shield", 14);
  shield->setObjectName(QStringLiteral("shadow_badge_icon"));
  row->addWidget(shield);
  row->addWidget(named_label(QStringLiteral("SHADOW MODE"), "shadow_badge_text"));
  return badge;
}

}  // namespace

PageFrame::PageFrame(const PageFrameOptions& options)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("page"));
  setAttribute(Qt::WA_StyledBackground);
  setWindowTitle(QStringLiteral("Torvane"));
  resize(kWindowSize);
  setMinimumSize(kMinimumWindowSize);
  const QPixmap logo(QString::fromStdU16String((options.assets_dir / "logo.png").u16string()));
  if (!logo.isNull()) setWindowIcon(logo);

  auto* page_column = new QVBoxLayout(this);
  page_column->setContentsMargins(0, 0, 0, 0);
  page_column->setSpacing(0);
  auto* row = new QHBoxLayout;
  row->setSpacing(0);
  sidebar_ =
      new views::Sidebar(options.assets_dir, options.get_text, options.lang, options.on_menu_click);
  row->addWidget(sidebar_);
  row->addWidget(divider(true));

  auto* right = new QVBoxLayout;
  right_column_ = right;
  right->setSpacing(0);
  right->addWidget(build_header(options));
  right->addWidget(divider(false));
  banner_place_ = new QWidget;
  banner_place_->hide();
  right->addWidget(banner_place_);
  QWidget* content = styled_box("content_panel");
  content_stack_ = new QGridLayout(content);
  content_stack_->setContentsMargins(0, 0, 0, 0);
  right->addWidget(content, 1);
  row->addLayout(right, 1);
  page_column->addLayout(row, 1);
  page_column->addWidget(build_footer(options));

  overlays_ = new views::OverlayHost(this);
  new views::EdgeResizer(this, kResizeMargin);
}

QWidget* PageFrame::build_header(const PageFrameOptions& options) {
  QWidget* header = styled_box("header");
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(15, 8, 10, 8);
  auto* left = new QHBoxLayout;
  left->setSpacing(8);
  shadow_badge_ = make_shadow_badge();
  shadow_badge_->setVisible(options.is_shadow_profile);
  left->addWidget(shadow_badge_);
  row->addLayout(left);
  row->addStretch(1);

  auto* stats_box = new QWidget;
  stats_box->setObjectName(QStringLiteral("header_stats"));
  auto* stats = new QHBoxLayout(stats_box);
  stats->setContentsMargins(0, 0, 0, 0);
  stats->setSpacing(12);
  for (const auto& [key, text] : {std::pair{"cpu", "CPU: --%"}, std::pair{"ram", "RAM: --%"},
                                  std::pair{"gpu", "GPU: --%"}, std::pair{"disk", "Disk: --%"}}) {
    QLabel* label = named_label(QString::fromLatin1(text), "stat_text");
    label->setProperty("stat", QString::fromLatin1(key));
    stat_widgets_.emplace(key, label);
    stats->addWidget(label);
  }
  row->addWidget(stats_box, 0, Qt::AlignVCenter);
  row->addSpacing(10);
  row->addWidget(build_window_buttons(), 0, Qt::AlignVCenter);
  views::make_drag_area(header);
  return header;
}

QWidget* PageFrame::build_window_buttons() {
  auto* box = new QWidget;
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  struct Button {
    const char* icon;
    int size;
    const char* role;
    void (PageFrame::*action)();
  };
  for (const Button& button_def :
       {Button{"remove", 20, "minimize", &PageFrame::minimize_window},
        Button{"crop_square", 18, "maximize", &PageFrame::maximize_window},
        Button{"close", 20, "close", &PageFrame::close_window}}) {
    QToolButton* button = views::make_icon_button(button_def.icon, button_def.size);
    button->setObjectName(QStringLiteral("window_button"));
    button->setProperty("role", QString::fromLatin1(button_def.role));
    connect(button, &QToolButton::clicked, this,
            [this, action = button_def.action] { (this->*action)(); });
    if (button_def.action == &PageFrame::maximize_window) maximize_button_ = button;
    row->addWidget(button);
  }
  return box;
}

QWidget* PageFrame::build_footer(const PageFrameOptions& options) {
  QWidget* footer = styled_box("footer");
  auto* row = new QHBoxLayout(footer);
  row->setContentsMargins(20, 8, 20, 8);
  row->addWidget(named_label(options.footer_left, "footer_text"));
  row->addStretch(1);
  QLabel* address = named_label(options.footer_right, "footer_text");
  address->setProperty("role", QStringLiteral("web_address"));
  row->addWidget(address);
  return footer;
}

void PageFrame::place_update_banner(QWidget* banner) {
  if (!banner_place_) return;
  delete right_column_->replaceWidget(banner_place_, banner);
  delete banner_place_;
  banner_place_ = nullptr;
}

void PageFrame::add_view(QWidget* view) {
  view->hide();
  content_stack_->addWidget(view, 0, 0);
}

void PageFrame::minimize_window() { showMinimized(); }

void PageFrame::maximize_window() {
  if (isMaximized()) {
    showNormal();
  } else {
    showMaximized();
  }
}

void PageFrame::close_window() {
  if (close_handler_) close_handler_();
}

void PageFrame::closeEvent(QCloseEvent* event) {
  event->ignore();
  close_window();
}

void PageFrame::changeEvent(QEvent* event) {
  if (event->type() == QEvent::WindowStateChange && maximize_button_) {
    maximize_button_->setText(views::icon_text(isMaximized() ? "filter_none" : "crop_square"));
  }
  QWidget::changeEvent(event);
}

}  // namespace app
