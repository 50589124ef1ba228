/*
 * Builds the app's dialogs and hands them to an OverlayHost to show. A show function makes an
 * OverlayDialog, fills in its content and action buttons, and leaves the answer to button signals
 * connected with the host as their context. Confirmations go through the general question dialog,
 * while the two disclaimer dialogs share one body. The privacy dialog reads one policy file that
 * holds several languages, cuts out the section under the matching banner, and falls back to the
 * English section or to a short error text.
 */
#include "views/dialogs.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringDecoder>
#include <QVBoxLayout>

#include "translations/translations.h"
#include "utils/logging.h"
#include "utils/maker_site.h"
#include "views/ui_helpers.h"

namespace views {
namespace {

std::shared_ptr<spdlog::logger> logger() { return utils::get_logger("main"); }

// Sizes are in logical pixels. kBodyWidth is used twice: as the fixed width of the disclaimer
// column and as the upper limit of an info dialog's text, whose lower limit is kInfoMinWidth.
constexpr int kConfirmWidth = 550;
constexpr int kBodyWidth = 560;
constexpr int kInfoMinWidth = 320;
constexpr int kPrivacyWidth = 600;
constexpr int kPrivacyHeight = 500;

QString text_of(std::string_view key, std::string_view lang) {
  return to_qstring(translations::get_text(key, lang));
}

// Ends with a semicolon, so callers can put it in front of further rules in the same block.
QString color_rule(std::string_view color) {
  return QStringLiteral("color: %1;").arg(css_color(color));
}

// The enumerators carry QFont's own values, which is what lets make_label cast them straight to
// QFont::Weight.
enum class Weight { normal = QFont::Normal, medium = QFont::DemiBold, bold = QFont::Bold };

// The size and weight are set on the font and only the color comes from the style sheet. Because
// the font is already in place on return, a caller can measure text with the label's fontMetrics,
// as show_info_dialog does. Labels wrap by default; the disclaimer heading turns that off again.
QLabel* make_label(const QString& text, int pixel_size, Weight weight, std::string_view color) {
  auto* label = new QLabel(text);
  QFont font = label->font();
  font.setPixelSize(pixel_size);
  font.setWeight(static_cast<QFont::Weight>(weight));
  label->setFont(font);
  label->setStyleSheet(color_rule(color));
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

}  // namespace

// The object name gives code outside a way to find the button. The style is limited to QPushButton
// selectors so that the hover and focus states can have a ground of their own.
QPushButton* text_button(const QString& text, std::string_view color, const char* name) {
  auto* button = new QPushButton(text);
  button->setObjectName(QString::fromLatin1(name));
  button->setCursor(Qt::PointingHandCursor);
  button->setStyleSheet(QStringLiteral("QPushButton { %1 background: transparent; border: none; "
                                       "padding: 8px 14px; border-radius: 8px; font-size: 14px; }"
                                       "QPushButton:hover, QPushButton:focus { background: "
                                       "rgba(255, 255, 255, 24); }")
                            .arg(color_rule(color)));
  return button;
}

namespace {

QPushButton* raised_button(const QString& text, std::string_view fill, std::string_view color,
                           const char* name) {
  auto* button = new QPushButton(text);
  button->setObjectName(QString::fromLatin1(name));
  button->setCursor(Qt::PointingHandCursor);
  // The border is always there, transparent until focused, so focus never narrows the text.
  button->setStyleSheet(QStringLiteral("QPushButton { background: %1; %2 "
                                       "border: 2px solid transparent; padding: 8px 18px; "
                                       "border-radius: 18px; font-size: 14px; font-weight: 600; }"
                                       "QPushButton:focus { border-color: rgba(255, 255, 255, "
                                       "160); }")
                            .arg(css_color(fill), color_rule(color)));
  return button;
}

QString scroll_bar_style(const utils::ColorTable& colors) {
  return QStringLiteral(
             "QScrollBar:vertical { background: transparent; width: 10px; margin: 0; }"
             "QScrollBar::handle:vertical { background: %1; border-radius: 5px; "
             "min-height: 30px; }"
             "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
             "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: "
             "none; }")
      .arg(css_color(colors.border_light));
}

// The scroll bar style is set on the dialog and not on the scrolling widgets, so it cascades to
// whatever content is added later, be it a scroll area or the privacy text view.
OverlayDialog* new_dialog(bool modal, std::string_view background, const char* name,
                          const utils::ColorTable& colors) {
  auto* dialog = new OverlayDialog(modal, to_qcolor(background));
  dialog->setObjectName(QString::fromLatin1(name));
  dialog->setStyleSheet(scroll_bar_style(colors));
  return dialog;
}

// An icon added here also needs a case in paint_icon; without one the pixmap stays fully
// transparent.
enum class Icon { warning, document, shield };

// Shapes are given as fractions of `size`, so they scale with it. The pixmap has twice the pixels
// and a device pixel ratio of 2, which keeps painting coordinates at 0 to `size`: a size of 30
// makes a 60 by 60 pixmap that is drawn on, and laid out, as 30 by 30, yet stays sharp on dense
// screens.
QPixmap paint_icon(Icon icon, const QColor& color, int size) {
  QPixmap pixmap(size * 2, size * 2);
  pixmap.setDevicePixelRatio(2.0);
  // A new pixmap has undefined content, so it must be cleared before the first stroke.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const qreal s = size;
  QPen pen(color, s / 12.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  switch (icon) {
    case Icon::warning: {
      QPainterPath triangle;
      triangle.moveTo(s / 2, s * 0.08);
      triangle.lineTo(s * 0.96, s * 0.9);
      triangle.lineTo(s * 0.04, s * 0.9);
      triangle.closeSubpath();
      painter.fillPath(triangle, color);
      painter.setPen(QPen(Qt::black, s / 10.0, Qt::SolidLine, Qt::RoundCap));
      painter.drawLine(QPointF(s / 2, s * 0.36), QPointF(s / 2, s * 0.62));
      // A point drawn with a round cap becomes a dot as wide as the pen: at size 30 that is 3
      // units, the foot of the exclamation mark.
      painter.drawPoint(QPointF(s / 2, s * 0.76));
      break;
    }
    case Icon::document: {
      painter.setPen(pen);
      QPainterPath page;
      page.moveTo(s * 0.22, s * 0.08);
      page.lineTo(s * 0.6, s * 0.08);
      page.lineTo(s * 0.8, s * 0.28);
      page.lineTo(s * 0.8, s * 0.92);
      page.lineTo(s * 0.22, s * 0.92);
      page.closeSubpath();
      painter.drawPath(page);
      for (const qreal y : {0.45, 0.6, 0.75}) {
        painter.drawLine(QPointF(s * 0.34, s * y), QPointF(s * 0.68, s * y));
      }
      break;
    }
    case Icon::shield: {
      QPainterPath shield;
      shield.moveTo(s / 2, s * 0.06);
      shield.lineTo(s * 0.88, s * 0.2);
      shield.cubicTo(s * 0.88, s * 0.6, s * 0.7, s * 0.82, s / 2, s * 0.94);
      shield.cubicTo(s * 0.3, s * 0.82, s * 0.12, s * 0.6, s * 0.12, s * 0.2);
      shield.closeSubpath();
      painter.fillPath(shield, color);
      painter.setPen(QPen(Qt::black, s / 11.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      painter.drawPolyline(QPolygonF(
          {QPointF(s * 0.33, s * 0.5), QPointF(s * 0.46, s * 0.63), QPointF(s * 0.68, s * 0.38)}));
      break;
    }
  }
  return pixmap;
}

// The label's fixed size matches the pixmap's logical size, not its doubled pixel count, so the
// icon is neither cut off nor padded.
QLabel* icon_label(Icon icon, std::string_view color, int size) {
  auto* label = new QLabel;
  label->setPixmap(paint_icon(icon, to_qcolor(color), size));
  label->setFixedSize(size, size);
  return label;
}

// Asks for its content's whole size, so it only scrolls once the dialog runs out of room.
class FitScrollArea final : public QScrollArea {
 public:
  // The width is the larger of the content's hint and its minimum, because a column with a fixed
  // width may hint at less than it will get. Wrapped text has no single height, so the height is
  // then asked for at that width. Room for the vertical scroll bar is added so that its appearance
  // does not cover or squeeze the text.
  [[nodiscard]] QSize sizeHint() const override {
    const QWidget* content = widget();
    if (!content) return QScrollArea::sizeHint();
    const int width = std::max(content->sizeHint().width(), content->minimumWidth());
    const int height = content->hasHeightForWidth() ? content->heightForWidth(width)
                                                    : content->sizeHint().height();
    const int frame = 2 * frameWidth();
    return {width + frame + verticalScrollBar()->sizeHint().width(), height + frame};
  }
};

// The horizontal bar is off, so the minimum width must hold the whole content or text would be cut
// off. The height may shrink to 200 before the area stops giving way: a content of 120 keeps a
// minimum of 120, one of 700 gets 200 and scrolls.
QScrollArea* scrolling(QWidget* column) {
  auto* area = new FitScrollArea;
  area->setWidget(column);
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setStyleSheet(
      QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: "
                     "transparent; }"));
  // Read only after the widget and frame shape are set, since sizeHint depends on both.
  const QSize hint = area->sizeHint();
  area->setMinimumWidth(hint.width());
  area->setMinimumHeight(std::min(hint.height(), 200));
  return area;
}

// The line is centred in a 20 pixel strip, which gives it equal space above and below in whichever
// layout it is put.
QWidget* divider(const utils::ColorTable& colors) {
  auto* space = new QWidget;
  space->setFixedHeight(20);
  auto* layout = new QVBoxLayout(space);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* line = new QFrame;
  line->setFixedHeight(1);
  line->setStyleSheet(QStringLiteral("background: %1;").arg(css_color(colors.border)));
  layout->addWidget(line, 0, Qt::AlignVCenter);
  return space;
}

struct PointRow {
  std::string_view key;
  std::string_view color;
};

// Each row carries its own color, so one point can stand out from the rest of its block. The keys
// and colors are views that are read during the call and not kept.
QWidget* indented_points(const std::vector<PointRow>& rows, int size, int spacing,
                         std::string_view lang) {
  auto* block = new QWidget;
  auto* layout = new QVBoxLayout(block);
  layout->setContentsMargins(10, 5, 0, 5);
  layout->setSpacing(spacing);
  for (const auto& row : rows) {
    layout->addWidget(make_label(text_of(row.key, lang), size, Weight::normal, row.color));
  }
  return block;
}

// Rows 1 to 10 of the disclaimer, and the closing question for the first run.
QWidget* disclaimer_body(std::string_view lang, const utils::ColorTable& colors, bool first_run) {
  auto* column = new QWidget;
  column->setFixedWidth(kBodyWidth);
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 8, 0);
  layout->setSpacing(5);

  auto* heading = new QHBoxLayout;
  heading->setSpacing(10);
  // The stretches on both sides centre the icon and title as a pair. Word wrap is switched off for
  // the two labels, since a wrapping label accepts less width and the heading could break over
  // several lines.
  heading->addStretch(1);
  auto* icon =
      make_label(text_of("disclaimer_warning_icon", lang), 24, Weight::normal, colors.warning);
  icon->setWordWrap(false);
  heading->addWidget(icon);
  auto* title = make_label(text_of("disclaimer_title", lang), 20, Weight::bold, colors.error);
  title->setWordWrap(false);
  heading->addWidget(title);
  heading->addStretch(1);
  layout->addLayout(heading);

  layout->addWidget(divider(colors));
  layout->addWidget(
      make_label(text_of("disclaimer_line1", lang), 15, Weight::normal, colors.text_primary));
  layout->addSpacing(10);
  layout->addWidget(
      make_label(text_of("disclaimer_line2", lang), 15, Weight::bold, colors.text_primary));
  layout->addWidget(indented_points({{"disclaimer_point1", colors.text_secondary},
                                     {"disclaimer_point2", colors.text_secondary},
                                     {"disclaimer_point3", colors.warning}},
                                    14, 8, lang));
  layout->addWidget(divider(colors));
  layout->addWidget(
      make_label(text_of("disclaimer_liability_title", lang), 15, Weight::bold, colors.error));
  layout->addWidget(make_label(text_of("disclaimer_liability_text", lang), 14, Weight::normal,
                               colors.text_primary));
  layout->addWidget(indented_points({{"disclaimer_liability_point1", colors.text_secondary},
                                     {"disclaimer_liability_point2", colors.text_secondary},
                                     {"disclaimer_liability_point3", colors.text_secondary},
                                     {"disclaimer_liability_point4", colors.text_secondary}},
                                    13, 6, lang));
  if (first_run) {
    layout->addWidget(divider(colors));
    layout->addWidget(
        make_label(text_of("disclaimer_question", lang), 15, Weight::bold, colors.accent));
  }
  // The scroll area stretches the column to its own height; this takes up the spare room so that
  // the rows stay together at the top.
  layout->addStretch(1);
  return scrolling(column);
}

// The host is also the connection's context object, so the connection ends with the host and the
// captured reference is not used after it.
QPushButton* closing_button(OverlayHost& host, const QString& text, std::string_view color,
                            const char* name) {
  auto* button = text_button(text, color, name);
  QObject::connect(button, &QPushButton::clicked, &host, [&host] { host.pop_dialog(); });
  return button;
}

// Privacy policy file: a banner is a line of 80 "=" followed by the line of 20 blanks,
// "TORVANE - " and the section's title.
struct PolicySection {
  // Compared with the dialog's language as a whole, so a code with a region added would not match
  // and would get the English text.
  std::string_view code;
  // Must equal the banner's text after the prefix byte for byte; it is also printed as the heading
  // of the shown section.
  std::string_view title;
};

// English has to stay first, because select_privacy_section takes the front entry as its fallback.
// The accented letters are written as UTF-8 bytes to match the file's bytes. A hex escape swallows
// the hex digits after it, so a title with a letter from A to F right behind an escape needs its
// literal split there.
constexpr std::array<PolicySection, 6> kPolicySections = {{
    {"en", "PRIVACY POLICY"},
    {"es", "POL\xC3\x8DTICA DE PRIVACIDAD"},
    {"de", "DATENSCHUTZERKL\xC3\x84RUNG"},
    {"fr", "POLITIQUE DE CONFIDENTIALIT\xC3\x89"},
    {"pt", "POL\xC3\x8DTICA DE PRIVACIDADE"},
    {"it", "INFORMATIVA SULLA PRIVACY"},
}};

constexpr std::string_view kBannerTitlePrefix = "                    TORVANE - ";

struct Line {
  std::size_t begin;      // offset of the line
  std::size_t next;       // offset after its line break
  std::string_view text;  // without the line break
};

// Offsets point into `text`, and the views in the result live only as long as it does. For
// "a\r\nb" the lines are "a" (begin 0, next 3) and "b" (begin 3, next 4). When the last line has
// no line break, find returns npos and both ends are held to the text's size. A final line break
// adds no empty line.
std::vector<Line> split_lines(std::string_view text) {
  std::vector<Line> lines;
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t end = std::min(text.find('\n', begin), text.size());
    std::string_view line = text.substr(begin, end - begin);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back({begin, std::min(end + 1, text.size()), line});
    begin = end + 1;
  }
  return lines;
}

bool is_rule(std::string_view line) {
  return line.size() == 80 && line.find_first_not_of('=') == std::string_view::npos;
}

// A rule alone is not a banner: the title line must follow it. Rules used elsewhere in the text
// therefore do not end a section, and the last line can never be a banner.
bool is_banner_at(const std::vector<Line>& lines, std::size_t i) {
  return i + 1 < lines.size() && is_rule(lines[i].text) &&
         lines[i + 1].text.starts_with(kBannerTitlePrefix);
}

// Returns the title, a line break and the section's text without carriage returns or trailing
// blanks; blank lines at its start are kept. For "PRIVACY POLICY" over "\r\nText\r\n\r\n" the
// result is "PRIVACY POLICY\n\nText". A banner with nothing under it still counts as found and
// gives the title line alone; only a missing banner gives nullopt.
std::optional<std::string> section_under(std::string_view text, const std::vector<Line>& lines,
                                         std::string_view title) {
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    // The banner test must come first: it proves that the next line is at least as long as the
    // prefix, which substr needs to stay in range.
    if (!is_banner_at(lines, i) || lines[i + 1].text.substr(kBannerTitlePrefix.size()) != title) {
      continue;
    }
    const std::size_t begin = lines[i + 1].next;
    std::size_t end = text.size();
    // Starts past this banner's two lines. The section runs to the next banner of whichever
    // language, or to the end of the file if there is none.
    for (std::size_t j = i + 2; j < lines.size(); ++j) {
      if (is_banner_at(lines, j)) {
        end = lines[j].begin;
        break;
      }
    }
    std::string_view section = text.substr(begin, end - begin);
    const auto last = section.find_last_not_of(" \t\r\n");
    section = last == std::string_view::npos ? std::string_view() : section.substr(0, last + 1);
    std::string shown = fmt::format("{}\n", title);
    for (const char c : section) {
      if (c != '\r') shown.push_back(c);
    }
    return shown;
  }
  return std::nullopt;
}

// Always returns something to show. A missing file gets its own message; other failures are logged
// with their cause while the reader sees one general text.
std::string policy_text_for(const std::filesystem::path& policy_file, std::string_view lang) {
  // A build without the maker's host has no online page to name.
  const auto visit = privacy_page_url().empty()
                         ? std::string()
                         : fmt::format("\nPlease visit: {}", privacy_page_url());
  std::error_code ec;
  // With an error code set, the answer "does not exist" means nothing, so that case goes on and is
  // reported below as a read error.
  if (!std::filesystem::exists(policy_file, ec) && !ec) {
    return fmt::format("Privacy Policy file not found.{}", visit);
  }
  // Binary mode keeps the bytes as they are; carriage returns are dealt with when the lines and
  // the section are cut.
  std::ifstream in(policy_file, std::ios::binary);
  std::string bytes;
  if (in) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  std::string error;
  if (ec || !in.is_open() || in.bad()) {
    error = ec ? ec.message() : fmt::format("cannot read {}", policy_file.string());
  } else {
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The decoder's call gives back an object that decodes only when converted to a QString. The
    // variable forces that conversion, without which hasError would have nothing to report; the
    // decoded text itself is not used.
    [[maybe_unused]] const QString decoded = decoder(QByteArrayView(bytes.data(), bytes.size()));
    if (decoder.hasError()) error = "the file is not valid UTF-8";
  }
  if (error.empty()) {
    if (auto shown = select_privacy_section(bytes, lang)) return std::move(*shown);
    // Reached only when neither the wanted language nor English has a banner in the file.
    error = "the file has no English section";
  }
  logger()->error("Error reading privacy policy: {}", error);
  return fmt::format("Error loading Privacy Policy.{}", visit);
}

}  // namespace

std::string_view privacy_page_url() { return utils::privacy_page_url(); }

void show_info_dialog(OverlayHost& host, const utils::ColorTable& colors, const QString& title,
                      const QString& content) {
  auto* dialog = new_dialog(false, colors.bg_card, "info_dialog", colors);
  auto* heading = make_label(title, 20, Weight::medium, colors.text_primary);
  heading->setObjectName(QStringLiteral("dialog_title"));
  dialog->set_title(heading);
  auto* column = new QWidget;
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 8, 0);
  auto* body = make_label(content, 15, Weight::normal, colors.text_secondary);
  body->setObjectName(QStringLiteral("dialog_content"));
  // The width follows the text on one line, plus the layout's right margin of 8. A text 400 wide
  // gives a column of 408, one of 100 is raised to 320, and one of 900 is held to 560 and wraps.
  const int natural = body->fontMetrics().horizontalAdvance(content) + 8;
  column->setFixedWidth(std::clamp(natural, kInfoMinWidth, kBodyWidth));
  layout->addWidget(body);
  layout->addStretch(1);
  dialog->set_content(scrolling(column));
  dialog->set_actions({closing_button(host, QStringLiteral("OK"), colors.accent, "ok")});
  host.show_dialog(dialog);
}

void show_question_dialog(OverlayHost& host, const utils::ColorTable& colors,
                          QuestionDialog question) {
  auto* dialog = new_dialog(true, colors.bg_dark, question.name, colors);
  dialog->set_title(question.title);
  dialog->set_content(question.content);
  auto* cancel = text_button(question.cancel_text, question.cancel_color, question.cancel_name);
  auto* confirm = raised_button(question.confirm_text, question.confirm_fill,
                                question.confirm_color, question.confirm_name);
  // Whichever way the dialog goes, its answer is given once.
  auto answer = std::make_shared<std::function<void(bool)>>(
      [on_cancel = std::move(question.on_cancel),
       on_confirm = std::move(question.on_confirm)](bool confirmed) {
        const auto& action = confirmed ? on_confirm : on_cancel;
        // Either action may be left empty, as the confirmation dialog does for cancelling.
        if (action) action();
      });
  auto answer_once = [answer](bool confirmed) {
    if (!*answer) return;
    // The function is taken out before it is called. A second answer, even one arriving while the
    // action is still running, then finds the slot empty and returns.
    const auto action = std::exchange(*answer, nullptr);
    action(confirmed);
  };
  QObject::connect(cancel, &QPushButton::clicked, &host, [&host, answer_once] {
    host.pop_dialog();
    answer_once(false);
  });
  QObject::connect(confirm, &QPushButton::clicked, &host, [&host, answer_once] {
    // The pop is done before the action runs, so a dialog opened by the action is not the one this
    // click closes.
    host.pop_dialog();
    answer_once(true);
  });
  QObject::connect(dialog, &QObject::destroyed, &host, [answer_once] { answer_once(false); });
  dialog->set_actions({cancel, confirm});
  host.show_dialog(dialog);
}

QWidget* dialog_title_row(QWidget* icon, const QString& title, int spacing,
                          const utils::ColorTable& colors) {
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("dialog_title"));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  layout->addWidget(icon);
  // The stretch gives the title all the width the icon leaves, so a long title wraps only when it
  // has to.
  layout->addWidget(make_label(title, 20, Weight::bold, colors.text_primary), 1);
  return row;
}

void show_confirmation_dialog(OverlayHost& host, std::string_view lang,
                              const utils::ColorTable& colors, const QString& title,
                              const QString& message, std::function<void()> on_confirm) {
  auto* body = make_label(message, 14, Weight::normal, colors.text_secondary);
  body->setObjectName(QStringLiteral("dialog_content"));
  // A fixed width settles where the message wraps, and with that how tall the dialog must be.
  body->setFixedWidth(kConfirmWidth);
  show_question_dialog(
      host, colors,
      {.name = "confirmation_dialog",
       .title = dialog_title_row(icon_label(Icon::warning, colors.accent, 30), title, 8, colors),
       .content = body,
       .cancel_text = text_of("confirm_cancel", lang),
       .cancel_color = colors.text_secondary,
       .cancel_name = "confirm_cancel",
       .confirm_text = text_of("confirm_proceed", lang),
       .confirm_fill = colors.accent,
       .confirm_color = colors.bg_dark,
       .confirm_name = "confirm_proceed",
       .on_cancel = nullptr,
       .on_confirm = std::move(on_confirm)});
}

void show_disclaimer_readonly(OverlayHost& host, std::string_view lang,
                              const utils::ColorTable& colors) {
  auto* dialog = new_dialog(true, colors.bg_card, "terms_dialog", colors);
  dialog->set_title(dialog_title_row(icon_label(Icon::document, colors.accent, 24),
                                     text_of("terms_title", lang), 10, colors));
  dialog->set_content(disclaimer_body(lang, colors, false));
  dialog->set_actions({closing_button(host, text_of("close", lang), colors.accent, "close")});
  host.show_dialog(dialog);
}

std::optional<std::string> select_privacy_section(std::string_view file_text,
                                                  std::string_view lang) {
  const auto lines = split_lines(file_text);
  for (const auto& section : kPolicySections) {
    // English is skipped here because the return below looks for it anyway. A language that is not
    // in the table, or whose banner is missing from the file, ends up there too.
    if (section.code != lang || section.code == "en") continue;
    if (auto shown = section_under(file_text, lines, section.title)) return shown;
  }
  return section_under(file_text, lines, kPolicySections.front().title);
}

void show_privacy_policy(OverlayHost& host, std::string_view lang, const utils::ColorTable& colors,
                         const std::filesystem::path& policy_file) {
  auto* dialog = new_dialog(true, colors.bg_card, "privacy_dialog", colors);
  dialog->set_title(dialog_title_row(icon_label(Icon::shield, colors.accent, 24),
                                     text_of("privacy_title", lang), 10, colors));
  auto* text = new QPlainTextEdit(to_qstring(policy_text_for(policy_file, lang)));
  text->setObjectName(QStringLiteral("privacy_text"));
  text->setReadOnly(true);
  // Must follow setReadOnly, which chooses interaction flags of its own; keyboard selection is
  // added here so that the text can be reached without a mouse.
  text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  // The text view scrolls by itself, so it gets a fixed size and is not wrapped in the scroll area
  // the other dialogs use.
  text->setFixedSize(kPrivacyWidth, kPrivacyHeight);
  text->setFrameShape(QFrame::NoFrame);
  QFont font = text->font();
  font.setPixelSize(12);
  text->setFont(font);
  text->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; %1 }")
                          .arg(color_rule(colors.text_secondary)));
  dialog->set_content(text);
  dialog->set_actions({closing_button(host, text_of("close", lang), colors.accent, "close")});
  host.show_dialog(dialog);
}

void show_disclaimer_dialog(OverlayHost& host, std::string_view lang,
                            const utils::ColorTable& colors, utils::SettingsStore& settings,
                            WallClock now, std::function<void(bool)> on_complete_callback) {
  auto* dialog = new_dialog(true, colors.bg_card, "disclaimer_dialog", colors);
  dialog->set_escape_closes(false);  // it must be answered
  dialog->set_content(disclaimer_body(lang, colors, true));
  auto* decline = text_button(text_of("disclaimer_decline_button", lang), colors.text_secondary,
                              "disclaimer_decline_button");
  auto* accept = raised_button(text_of("disclaimer_accept_button", lang), colors.accent,
                               colors.text_primary, "disclaimer_accept_button");
  // Shared by both button handlers, so that they hold the same callback and not two copies of its
  // state.
  auto done = std::make_shared<std::function<void(bool)>>(std::move(on_complete_callback));
  // `settings` is captured by reference and used at the click, so it must outlive the dialog.
  QObject::connect(accept, &QPushButton::clicked, &host,
                   [&host, &settings, now = std::move(now), done] {
                     // The clock is read when the button is pressed, so the date is that of the
                     // consent and not of the dialog's opening.
                     const auto accepted_at = utils::settings_datetime(now());
                     // Both values go into one update, and before the callback runs, so code
                     // started by the callback already finds the consent recorded.
                     settings.update([&](utils::AppSettings& record) {
                       record["disclaimer_accepted"] = true;
                       record["disclaimer_accepted_date"] = accepted_at;
                     });
                     host.pop_dialog();
                     logger()->info("User accepted disclaimer");
                     if (*done) (*done)(true);
                   });
  QObject::connect(decline, &QPushButton::clicked, &host, [&host, done] {
    host.pop_dialog();
    logger()->info("User declined disclaimer, closing application");
    if (*done) (*done)(false);
  });
  dialog->set_actions({decline, accept}, OverlayDialog::ActionLayout::spread);
  host.show_dialog(dialog);
}

}  // namespace views
