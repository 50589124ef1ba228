#include "views/snack_bar.h"

#include <algorithm>

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include "views/ui_helpers.h"

namespace views {
namespace {

constexpr int kMargin = 20;
constexpr int kMaxWidth = 900;

// Keeps the bar at the bottom of its page while the page changes size, and closes it on a
// click.
class SnackBar : public QLabel {
 public:
  SnackBar(QWidget* page, const QString& text) : QLabel(text, page) {
    page->installEventFilter(this);
  }

  void place() {
    ensurePolished();  // the style sheet's padding and font size count in the height
    QWidget* page = parentWidget();
    const int width = std::min(kMaxWidth, page->width() - 2 * kMargin);
    const int height = heightForWidth(width);
    setGeometry((page->width() - width) / 2, page->height() - height - kMargin, width, height);
    raise();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == parentWidget() && event->type() == QEvent::Resize) place();
    return QLabel::eventFilter(watched, event);
  }
  void mousePressEvent(QMouseEvent* event) override {
    event->accept();
    deleteLater();
  }
};

}  // namespace

void show_snack_bar(QWidget* page, const QString& text, const utils::ColorTable& colors,
                    std::chrono::milliseconds duration) {
  if (page == nullptr) return;
  auto* bar = new SnackBar(page, text);
  bar->setObjectName(QStringLiteral("snack_bar"));
  bar->setWordWrap(true);
  bar->setStyleSheet(QStringLiteral("QLabel#snack_bar { background-color: %1; color: %2; "
                                    "border-radius: 8px; padding: 14px 18px; font-size: 14px; }")
                         .arg(css_color(colors.bg_card), css_color(colors.text_primary)));
  bar->place();
  bar->show();
  QTimer::singleShot(duration, bar, &QObject::deleteLater);
}

}  // namespace views
