// The background booster's tray and dialogs on Linux: a thin Qt form on the GUI thread, which
// the other threads reach through queued calls.
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QThread>

#include "auto_booster_service/native_ui.h"
#include "auto_booster_service/qt_dialogs.h"

namespace auto_booster {
namespace {

// 64 by 64, transparent: a green disc with the product's initial in white.
QIcon tray_image() {
  QPixmap image(64, 64);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor("#4CAF50"));
  // A QRect built from two points includes both, so the disc spans pixels 4 to 60, which is 57
  // pixels each way.
  painter.drawEllipse(QRect(QPoint(4, 4), QPoint(60, 60)));
  painter.setPen(Qt::white);
  const QFontMetrics metrics(painter.font());
  // drawText() places the baseline at this point, so the ascent is added to put the top of the
  // text at 17: an ascent of 12 gives a baseline at 29.
  painter.drawText(QPoint(22, 17 + metrics.ascent()), "T");
  return QIcon(image);
}

class QtServiceUi final : public ServiceUi {
 public:
  QtServiceUi(int& argc, char** argv) {
    // Without a display the dialogs still work, offscreen, and there is no tray.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
      qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Qt picks its platform plugin here, so the variable above must be set first. QApplication
    // keeps the reference to argc, which is why argc and argv come by reference and must outlive
    // this object.
    app_ = std::make_unique<QApplication>(argc, argv);
    // Otherwise closing a dialog while only the tray icon is left would end the loop, and the
    // service with it.
    QApplication::setQuitOnLastWindowClosed(false);
  }

  bool tray_available() override { return QSystemTrayIcon::isSystemTrayAvailable(); }

  void run_tray(const TrayMenu& menu, const std::string& tooltip, MenuHandler on_choice) override {
    // Stored before the menu is built, since its actions call this handler.
    on_choice_ = std::move(on_choice);
    if (tray_available()) {
      tray_ = new QSystemTrayIcon(tray_image(), app_.get());
      tray_->setToolTip(QString::fromStdString(tooltip));
      build_menu(menu);
      tray_->show();
    }
    // A quit() from before this point has set the flag, so the loop is not entered. One that comes
    // just after the check is queued and ends the loop as soon as it runs.
    if (!quitting_) QApplication::exec();
  }

  void set_tooltip(const std::string& tooltip) override {
    // The text is converted and captured by value, as the queued call may run after the caller's
    // string is gone.
    on_gui([this, text = QString::fromStdString(tooltip)] {
      if (tray_) tray_->setToolTip(text);
    });
  }

  void set_menu(const TrayMenu& menu) override {
    on_gui([this, menu] {
      if (tray_) build_menu(menu);
    });
  }

  void quit() override {
    // Set first, so that other threads start no further calls and run_modal() opens no further
    // window.
    quitting_ = true;
    QMetaObject::invokeMethod(
        app_.get(),
        [this] {
          // Each modal dialog runs a loop of its own inside the main one; rejecting them lets
          // those loops return before the application's loop ends.
          for (const auto& window : open_) {
            if (window) window->reject();
          }
          QApplication::quit();
        },
        Qt::QueuedConnection);
  }

  std::optional<ConfirmationAnswer> confirm_processes(ProcessConfirmationDialog& dialog) override {
    std::optional<ConfirmationAnswer> answer;
    // The lambda captures locals by reference, which works only because this call waits. The
    // answer stays empty when the user cancels or the UI is already ending.
    on_gui(
        [&] {
          if (run_modal(make_confirmation_window(dialog))) answer = dialog._on_confirm();
        },
        true);
    return answer;
  }

  void show_whitelist(WhitelistDialog& dialog, const SaveHandler& on_save) override {
    on_gui([&] { run_modal(make_whitelist_window(dialog, [&] { on_save(dialog); })); }, true);
  }

 private:
  // Runs `call` on the GUI thread, waiting for it when asked; nothing once the UI is ending.
  template <class Call>
  void on_gui(Call call, bool wait = false) {
    // A blocking queued call to one's own thread would wait for itself for ever, so the GUI thread
    // makes the call directly.
    if (QThread::currentThread() == app_->thread()) {
      call();
    } else if (!quitting_) {
      QMetaObject::invokeMethod(app_.get(), std::move(call),
                                wait ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
    }
  }

  // Takes over the window in both branches: it is deleted unshown when quitting, or deletes itself
  // when exec() ends. Must run on the GUI thread.
  bool run_modal(QDialog* window) {
    if (quitting_) {
      delete window;
      return false;
    }
    open_.emplace_back(window);
    const bool accepted = window->exec() == QDialog::Accepted;
    // The closed dialog's QPointer has turned null by now. Other entries may still be open, since
    // a second dialog can start inside the first one's loop.
    std::erase_if(open_, [](const QPointer<QDialog>& open) { return open.isNull(); });
    return accepted;
  }

  void build_menu(const TrayMenu& items) {
    auto* menu = new QMenu;
    // An action group is exclusive by default, so at most one mode carries the mark. As a child of
    // the menu it is deleted along with it.
    auto* modes = new QActionGroup(menu);
    for (const auto& item : items) {
      QAction* action = menu->addAction(QString::fromStdString(item.text));
      action->setEnabled(item.enabled);
      if (item.radio) {
        action->setCheckable(true);
        action->setChecked(item.checked);
        modes->addAction(action);
      }
      QObject::connect(action, &QAction::triggered, menu,
                       [this, choice = item.action] { on_choice_(choice); });
    }
    QMenu* old = tray_->contextMenu();
    tray_->setContextMenu(menu);
    // Deleted later and not at once, because this can run inside a click on the old menu: choosing
    // a mode leads to set_menu() and back here.
    if (old) old->deleteLater();
  }

  std::unique_ptr<QApplication> app_;
  QSystemTrayIcon* tray_ = nullptr;  // owned by the application object
  MenuHandler on_choice_;
  // Atomic because quit() may come from another thread while the GUI thread reads it.
  std::atomic<bool> quitting_{false};
  std::vector<QPointer<QDialog>> open_;  // used on the GUI thread only
};

}  // namespace

std::unique_ptr<ServiceUi> make_native_ui(int& argc, char** argv) {
  return std::make_unique<QtServiceUi>(argc, argv);
}

}  // namespace auto_booster
