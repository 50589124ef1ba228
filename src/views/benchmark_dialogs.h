#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <spdlog/logger.h>
#include <QPointer>

#include "utils/benchmark_persistence.h"
#include "utils/colors.h"
#include "views/benchmark_panel.h"
#include "views/overlay_host.h"

class QWidget;

namespace views {


// The benchmark history list, newest first, and the detail of one run; at most one of them is
// open. Each opening reads the history file again. UI thread only.
class BenchmarkDialogs {
 public:
  using HistoryLoader = std::function<std::vector<utils::BenchmarkHistoryEntry>()>;

  BenchmarkDialogs(OverlayHost& page, PanelText get_text, std::function<std::string()> get_lang_fn,
                   const utils::ColorTable& colors, HistoryLoader load_history_fn,
                   std::filesystem::path benchmark_history_file,
                   std::shared_ptr<spdlog::logger> logger);

  void show_history();
  void show_detail(const utils::BenchmarkHistoryEntry& entry);
  void _back_to_history();
  void _clear_benchmark_history();
  void _close_history_dlg();

  [[nodiscard]] OverlayDialog* open_dialog() const { return open_; }

 private:
  void open(OverlayDialog* dialog);
  [[nodiscard]] QWidget* history_card(const utils::BenchmarkHistoryEntry& entry,
                                      const std::string& lang);
  [[nodiscard]] QWidget* detail_content(const utils::BenchmarkHistoryEntry& entry,
                                        const std::string& lang) const;

  OverlayHost& page_;
  PanelText text_;
  std::function<std::string()> get_lang_;
  const utils::ColorTable& colors_;
  HistoryLoader load_history_;
  std::filesystem::path history_file_;
  std::shared_ptr<spdlog::logger> logger_;
  QPointer<OverlayDialog> open_;
};

// The score a history entry shows: its gaming score, else its benchmark score.
[[nodiscard]] int shown_score(const utils::BenchmarkHistoryEntry& entry);

}  // namespace views
