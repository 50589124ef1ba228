#include "views/update_checker.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>

#include "utils/logging.h"
#include "views/icons.h"
#include "views/ui_helpers.h"

namespace views {
namespace {

QLabel* named_label(const QString& text, const char* name) {
  auto* label = new QLabel(text);
  label->setObjectName(QString::fromLatin1(name));
  return label;
}

}  // namespace

UpdateBanner::UpdateBanner() {
  setObjectName(QStringLiteral("update_banner"));
  setAttribute(Qt::WA_StyledBackground);
}

std::pair<UpdateBanner*, UpdateBannerControls> build_update_banner(const utils::ColorTable& colors,
                                                                   const TextLookup& get_text,
                                                                   std::string_view lang,
                                                                   DismissFn dismiss_fn,
                                                                   OpenUrlFn open_url_fn) {
  (void)colors;  // the theme's style sheet colours the banner by its object names
  auto* banner = new UpdateBanner;
  banner->hide();
  auto* row = new QHBoxLayout(banner);
  row->setContentsMargins(16, 10, 16, 10);
  row->setSpacing(10);
  row->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  QLabel* icon = make_icon_label("system_update", 18);
  icon->setObjectName(QStringLiteral("update_icon"));
  row->addWidget(icon);

  UpdateBannerControls controls;
  controls.text_ctrl = named_label(QString(), "update_text");
  row->addWidget(controls.text_ctrl, 1);

  controls.download_btn = new QPushButton;
  controls.download_btn->setObjectName(QStringLiteral("update_download"));
  controls.download_btn->setCursor(Qt::PointingHandCursor);
  auto* button_row = new QHBoxLayout(controls.download_btn);
  button_row->setContentsMargins(10, 4, 10, 4);
  button_row->setSpacing(6);
  QLabel* download_icon = make_icon_label("download", 18);
  download_icon->setObjectName(QStringLiteral("update_download_icon"));
  button_row->addWidget(download_icon);
  QLabel* caption =
      named_label(to_qstring(get_text("update_download", lang)), "update_download_text");
  button_row->addWidget(caption);
  controls.download_btn->setMinimumSize(button_row->sizeHint());
  row->addWidget(controls.download_btn);

  controls.dismiss_btn = make_icon_button("close", 16);
  controls.dismiss_btn->setObjectName(QStringLiteral("update_dismiss"));
  controls.dismiss_btn->setToolTip(to_qstring(get_text("update_dismiss", lang)));
  row->addWidget(controls.dismiss_btn);

  QObject::connect(controls.download_btn, &QPushButton::clicked, banner,
                   [url = controls.download_url, open = std::move(open_url_fn)] {
                     if (open) open(*url);
                   });
  QObject::connect(controls.dismiss_btn, &QToolButton::clicked, banner,
                   [banner, dismiss = std::move(dismiss_fn)] {
                     if (dismiss) dismiss(banner);
                   });
  return {banner, controls};
}

void dismiss_update(UpdateBanner* banner, utils::SettingsStore& app_settings) {
  banner->hide();
  if (const auto& version = banner->version()) {
    app_settings.update(
        [&](utils::AppSettings& record) { record["dismissed_version"] = *version; });
  }
  if (QWidget* page = banner->window()) page->update();
}

void open_download_url(const std::string& download_url) {
  if (download_url.empty()) return;
  if (!QDesktopServices::openUrl(QUrl(to_qstring(download_url), QUrl::StrictMode))) {
    utils::get_logger("main")->warn("Could not open the download page {}", download_url);
  }
}

void show_update_offer(UpdateBanner* banner, const UpdateBannerControls& controls,
                       const email_marketing::UpdateOffer& offer, const TextLookup& get_text,
                       std::string_view lang) {
  QString message = to_qstring(get_text("update_available", lang));
  message.replace(QStringLiteral("{version}"), to_qstring(offer.version));
  controls.text_ctrl->setText(message);
  *controls.download_url = offer.download_url;
  banner->set_version(offer.version);
  banner->show();
  if (QWidget* page = banner->window()) page->update();
}

}  // namespace views
