#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <QFrame>

#include "email_marketing/update_check.h"
#include "utils/app_settings_io.h"
#include "utils/colors.h"
#include "views/menu.h"

class QLabel;
class QPushButton;
class QToolButton;

namespace views {

// The strip above the content that offers a newer version. It carries the version it shows, so
// that closing it can record that version.
class UpdateBanner : public QFrame {
 public:
  UpdateBanner();
  [[nodiscard]] const std::optional<std::string>& version() const noexcept { return version_; }
  void set_version(std::string version) { version_ = std::move(version); }

 private:
  std::optional<std::string> version_;
};

struct UpdateBannerControls {
  QLabel* text_ctrl = nullptr;
  QPushButton* download_btn = nullptr;
  QToolButton* dismiss_btn = nullptr;
  // The address the Download button opens, shared with it; empty at first.
  std::shared_ptr<std::string> download_url = std::make_shared<std::string>();
};

using DismissFn = std::function<void(UpdateBanner*)>;
using OpenUrlFn = std::function<void(const std::string& download_url)>;

// The hidden banner; its captions and tooltip are in `lang` and never change afterwards.
[[nodiscard]] std::pair<UpdateBanner*, UpdateBannerControls> build_update_banner(
    const utils::ColorTable& colors, const TextLookup& get_text, std::string_view lang,
    DismissFn dismiss_fn, OpenUrlFn open_url_fn);

// Hides the banner and records the version it showed in `dismissed_version`.
void dismiss_update(UpdateBanner* banner, utils::SettingsStore& app_settings);

// Hands a non-empty address to the system's web browser; an empty one does nothing.
void open_download_url(const std::string& download_url);

// Fills the banner with `offer` in `lang` and shows it. On the UI thread.
void show_update_offer(UpdateBanner* banner, const UpdateBannerControls& controls,
                       const email_marketing::UpdateOffer& offer, const TextLookup& get_text,
                       std::string_view lang);

}  // namespace views
