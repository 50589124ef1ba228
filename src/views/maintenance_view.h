#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include <QObject>
#include <QString>

#include "optimizers/maintenance_result.h"
#include "views/startup_apps_manager.h"
#include "views/view_context.h"

class QAbstractButton;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace views {

// The Maintenance page: the startup-apps panel, the eight maintenance operations with their
// information buttons, the benchmark history entry and the status line they share. Built once
// on the UI thread and kept for the life of the window; each operation runs on its own worker
// under the busy flag.
class MaintenancePage : public std::enable_shared_from_this<MaintenancePage> {
 public:
  explicit MaintenancePage(ViewContext& ctx);
  // Waits for the operations still running; in the program the window outlives them.
  ~MaintenancePage();
  MaintenancePage(const MaintenancePage&) = delete;
  MaintenancePage& operator=(const MaintenancePage&) = delete;

  // The page's parts for the frame; they keep the page alive. Call on a page made with
  // std::make_shared.
  [[nodiscard]] ViewParts parts();

  // Starts one operation by its action key and returns at once (UI thread). Refused silently
  // while the busy flag is set.
  void run_maintenance_action(const std::string& action_key);
  // The re-text of a language change, from any thread. Never throws.
  void rebuild(const std::string& lang);

  [[nodiscard]] QWidget* view() const noexcept { return view_; }
  [[nodiscard]] StartupAppsManager& startup() noexcept { return *startup_; }
  // Disable Recommended, then the eight operations in table order.
  [[nodiscard]] const std::shared_ptr<ButtonList>& maintenance_buttons() const noexcept {
    return maintenance_buttons_;
  }
  // How many operations and startup workers have not ended yet.
  [[nodiscard]] int working() const noexcept { return working_.load() + startup_->working(); }

 private:
  void build();
  [[nodiscard]] QFrame* build_startup_panel(const std::string& lang);
  [[nodiscard]] QFrame* build_operations_panel();
  [[nodiscard]] QFrame* build_benchmark_panel();
  [[nodiscard]] QFrame* build_status_row(const std::string& lang);
  // Four operations from `first`, in two rows, under their group's icon and title.
  [[nodiscard]] QWidget* build_group(std::size_t first, std::string_view icon,
                                     const char* icon_name, QLabel*& title);
  [[nodiscard]] QPushButton* make_operation_button(std::size_t index);
  [[nodiscard]] QToolButton* make_info_button(std::size_t index);
  void on_operation_clicked(std::size_t index);
  void work(const std::string& action_key, const std::string& lang);
  void show_outcome(const optimizers::MaintenanceResult& result, const std::string& lang);
  void show_failure(const std::string& error, const std::string& lang);
  void set_status(const QString& text, std::string_view color);
  void set_result(const QString& text);
  void retext(const std::string& lang);
  void on_ui(std::function<void()> fn);

  ViewContext& ctx_;
  QWidget* view_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* startup_title_ = nullptr;
  QLabel* startup_desc_ = nullptr;
  QLabel* cleanup_title_ = nullptr;
  QLabel* repair_title_ = nullptr;
  QLabel* benchmark_title_ = nullptr;  // null without the benchmark history
  QLabel* status_label_ = nullptr;
  QLabel* status_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* result_ = nullptr;
  QLabel* startup_count_ = nullptr;
  QWidget* startup_column_ = nullptr;
  QVBoxLayout* startup_layout_ = nullptr;
  QPushButton* disable_recommended_ = nullptr;
  QToolButton* refresh_ = nullptr;
  QPushButton* view_history_ = nullptr;  // null without the benchmark history
  std::array<QPushButton*, 8> operation_buttons_{};
  std::array<QToolButton*, 8> info_buttons_{};
  std::shared_ptr<ButtonList> maintenance_buttons_ = std::make_shared<ButtonList>();
  std::unique_ptr<StartupAppsManager> startup_;
  std::atomic<int> working_{0};  // operation workers not yet finished
  // The target of the posts to the UI thread; destroyed first, so none runs after the page.
  std::unique_ptr<QObject> ui_context_ = std::make_unique<QObject>();
};

// The view builder of the Maintenance page.
[[nodiscard]] ViewParts build_maintenance_view(ViewContext& ctx);
// The same as the frame's screen builders take it.
[[nodiscard]] ViewBuilder maintenance_view_builder();
// The page itself, for tests that drive it beyond its parts.
[[nodiscard]] std::shared_ptr<MaintenancePage> make_maintenance_page(ViewContext& ctx);

}  // namespace views
