#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include <QWidget>

#include "views/menu.h"
#include "views/overlay_host.h"

class QFrame;
class QGridLayout;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace app {

struct PageFrameOptions {
  std::filesystem::path assets_dir;
  views::TextLookup get_text;
  std::string lang;
  bool is_shadow_profile = false;
  QString footer_left;   // "{APP_TITLE} {VERSION}"
  QString footer_right;  // the maker's web address
  std::function<void(int)> on_menu_click;
};

// The program's one frameless window: the sidebar on the left; on the right the header with the
// gaming-account badge, the four statistics and the window buttons, the update banner's place
// and the content stack; the footer below. Closing, by its button or through the system,
// calls the close handler instead of closing by itself.
class PageFrame : public QWidget {
 public:
  explicit PageFrame(const PageFrameOptions& options);

  [[nodiscard]] views::Sidebar& sidebar() noexcept { return *sidebar_; }
  [[nodiscard]] views::OverlayHost& overlays() noexcept { return *overlays_; }
  // "cpu", "ram", "gpu" and "disk".
  [[nodiscard]] const std::map<std::string, QLabel*>& stat_widgets() const noexcept {
    return stat_widgets_;
  }
  [[nodiscard]] QWidget* shadow_badge() const noexcept { return shadow_badge_; }

  // Puts the update banner in its place between the header's divider and the content.
  void place_update_banner(QWidget* banner);

  // Places a view, hidden, in the content stack; call in content-stack order.
  void add_view(QWidget* view);

  void set_close_handler(std::function<void()> handler) { close_handler_ = std::move(handler); }

  void minimize_window();
  void maximize_window();
  // Runs the close handler (saving and ending the program).
  void close_window();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QWidget* build_header(const PageFrameOptions& options);
  QWidget* build_footer(const PageFrameOptions& options);
  QWidget* build_window_buttons();

  views::Sidebar* sidebar_ = nullptr;
  views::OverlayHost* overlays_ = nullptr;
  QWidget* shadow_badge_ = nullptr;
  QToolButton* maximize_button_ = nullptr;
  QGridLayout* content_stack_ = nullptr;
  QVBoxLayout* right_column_ = nullptr;
  QWidget* banner_place_ = nullptr;
  std::map<std::string, QLabel*> stat_widgets_;
  std::function<void()> close_handler_;
};

}  // namespace app
