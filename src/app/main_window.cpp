/*
 * Builds a frameless start page with a logo and title centred in one column, and the overlay host
 * that dialogs are shown on. The constructor does all the layout; the owner then centres the
 * window and may register a close callback, which the close event runs.
 */
#include "app/main_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QVBoxLayout>

#include "views/ui_helpers.h"

namespace app {
namespace {

constexpr QSize kStartSize{1250, 850};
constexpr QSize kMinimumSize{1050, 750};
constexpr int kLogoSize = 96;

}  // namespace

MainWindow::MainWindow(const utils::ColorTable& colors, const std::filesystem::path& assets_dir)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("page"));
  setWindowTitle(QStringLiteral("Torvane"));
  resize(kStartSize);
  setMinimumSize(kMinimumSize);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, views::to_qcolor(colors.bg_dark));
  setPalette(palette);
  setAutoFillBackground(true);

  const QPixmap logo(QString::fromStdU16String((assets_dir / "logo.png").u16string()));
  if (!logo.isNull()) setWindowIcon(logo);
  auto* column = new QVBoxLayout(this);
  column->addStretch(1);
  auto* mark = new QLabel;
  mark->setObjectName(QStringLiteral("logo"));
  mark->setPixmap(logo.scaled(kLogoSize, kLogoSize, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  column->addWidget(mark, 0, Qt::AlignHCenter);
  auto* title = new QLabel(QStringLiteral("Torvane"));
  title->setStyleSheet(QStringLiteral("color: %1; font-size: 28px; font-weight: 600;")
                           .arg(views::css_color(colors.text_primary)));
  column->addWidget(title, 0, Qt::AlignHCenter);
  column->addStretch(1);

  // Made with the window as parent but not added to the column, so the layout does not position
  // it.
  overlays_ = new views::OverlayHost(this);
}

void MainWindow::centre_on_screen() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect room = screen->availableGeometry();
  // In a room 1920 wide, a 1250 wide window gets (1920 - 1250) / 2 = 335 from the left edge. In a
  // room 1024 wide the difference is negative, and the clamp to 0 keeps the top left corner on
  // screen.
  move(room.left() + std::max(0, (room.width() - width()) / 2),
       room.top() + std::max(0, (room.height() - height()) / 2));
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // The member is emptied before the call, so a second close event, even one raised inside the
  // callback, does not run it again.
  if (auto on_close = std::exchange(on_close_, nullptr)) on_close();
  event->accept();
}

}  // namespace app
