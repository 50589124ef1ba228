#pragma once

#include <filesystem>
#include <functional>

#include <QWidget>

#include "utils/colors.h"
#include "views/overlay_host.h"

namespace app {

// The program's one frameless page. It hosts the dialogs; the screens come in later.
class MainWindow : public QWidget {
 public:
  MainWindow(const utils::ColorTable& colors, const std::filesystem::path& assets_dir);

  [[nodiscard]] views::OverlayHost& overlays() noexcept { return *overlays_; }

  // Called once when the window closes, before it goes away.
  void set_on_close(std::function<void()> on_close) { on_close_ = std::move(on_close); }

  // Places the window in the middle of its screen.
  void centre_on_screen();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  views::OverlayHost* overlays_;
  std::function<void()> on_close_;
};

}  // namespace app
