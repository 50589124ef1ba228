// The auto booster panel of the Game Booster screen.
#include "views/auto_booster_ui.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "utils/booster/auto_game_booster.h"
#include "utils/booster/service_control.h"
#include "utils/numbers.h"
#include "views/icons.h"
#include "views/toggle_switch.h"
#include "views/ui_helpers.h"
#include "views/whitelist_manager.h"
#include "views/widget_kit.h"

namespace views {
namespace {

using nlohmann::ordered_json;

// Answers the complete CSS border value, since the callers put it straight after "border:". When
// on, "40" is appended to the accent's text, so the accent must be in a form that can take two
// more digits.
QString section_border(const utils::ColorTable& colors, bool on) {
  return QStringLiteral("1px solid ") +
         (on ? css_color(std::string(colors.accent) + "40") : css(colors, "border"));
}

// Made without a parent; the layout that receives it brings it under the panel's widgets, which
// then own it.
QFrame* divider(const utils::ColorTable& colors) {
  auto* line = new QFrame;
  line->setFixedHeight(1);
  line->setStyleSheet(QStringLiteral("background: %1;").arg(css(colors, "border")));
  return line;
}

// The button is two pixels larger than its glyph each way: size 16 gives 18 by 18, and 18 gives 20
// by 20.
QToolButton* info_button(int size, const utils::ColorTable& colors, const QString& tooltip) {
  QToolButton* button = make_icon_button("info_outline", size);
  button->setFixedSize(size + 2, size + 2);  // the glyph, not the icon font's wide spaces
  button->setToolTip(tooltip);
  button->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; padding: 0; }")
                            .arg(css(colors, "info")));
  return button;
}

}  // namespace

// Only stores the references, so the context and the booster must outlive the panel. The widgets
// come from `build`, which needs the panel to be held by a `shared_ptr` already: `weak_from_this`
// would otherwise give an empty pointer and the callbacks would do nothing.
AutoBoosterPanel::AutoBoosterPanel(ViewContext& context, utils::AutoGameBooster& booster)
    : ctx_(context), booster_(booster) {}

AutoBoosterPanel::~AutoBoosterPanel() = default;

// Asks for the language at each call, so texts that are set again later follow a language change,
// while labels filled once in `build` keep theirs.
QString AutoBoosterPanel::text(std::string_view key) const {
  return to_qstring(ctx_.get_text(key, ctx_.get_lang()));
}

// The posts are aimed at `section_`, so `build` must have created it before a worker or a booster
// callback can post.
void AutoBoosterPanel::post(std::function<void()> fn) const { post_to_ui(section_, std::move(fn)); }

// The key serves both as the setting's name and as the end of the object name. A setting that is
// absent shows as unticked.
QWidget* AutoBoosterPanel::create_auto_setting_checkbox(const std::string& key,
                                                        const QString& label,
                                                        const ordered_json& settings) {
  QCheckBox* box = make_checkbox(label, 13, ctx_.colors, "text_secondary");
  box->setObjectName(QStringLiteral("auto_setting_") + to_qstring(key));
  box->setChecked(booster::setting_bool(settings, key, false));
  // `clicked` comes from the user only, not from `setChecked`, so showing a stored value never
  // writes it back. The update carries this one key.
  QObject::connect(box, &QCheckBox::clicked, [this, key, box] {
    booster_.update_settings({{key, box->isChecked()}});
  });
  return box;
}

// The startup box begins unticked whatever the real state is; `_init_startup_checkbox` fills it in
// later, so that building the card does not have to query Windows.
QWidget* AutoBoosterPanel::build_background_card() {
  const auto& colors = ctx_.colors;
  QFrame* card = make_card(QStringLiteral("booster_background_card"), "bg_dark", 8, colors);
  auto* column = column_layout(2);
  column->setContentsMargins(12, 12, 12, 12);
  auto* title = row_layout(8);
  title->addWidget(make_icon("play_circle", 20, colors, "accent"));
  title->addWidget(make_weighted_text(text("booster_background_service"), 15, QFont::DemiBold,
                                      colors, "text_primary"));
  title->addStretch(1);
  column->addLayout(title);
  QLabel* description =
      make_text(text("booster_background_service_desc"), 12, colors, "text_muted");
  description->setWordWrap(true);
  column->addWidget(description);
  column->addSpacing(6);
  startup_checkbox_ =
      make_checkbox(text("booster_start_with_windows"), 13, colors, "text_secondary");
  startup_checkbox_->setObjectName(QStringLiteral("booster_start_with_windows"));
  // Listening to `clicked` matters here: ticking or unticking the box from code must not register
  // or unregister anything.
  QObject::connect(startup_checkbox_, &QCheckBox::clicked,
                   [this] { _on_startup_checkbox_change(startup_checkbox_->isChecked()); });
  column->addWidget(startup_checkbox_);
  // Stays hidden until a registration fails; the next click on the box hides it again.
  startup_note_ = make_text({}, 12, colors, "warning");
  startup_note_->setObjectName(QStringLiteral("booster_start_with_windows_note"));
  startup_note_->setWordWrap(true);
  startup_note_->setVisible(false);
  column->addWidget(startup_note_);
  card->setLayout(column);
  return card;
}

// Places `status_`, `game_text_` and `stats_text_`, which `build` must have created before this
// call. The parts for normal and aggressive mode are both built and both stay in the layout;
// `show_mode` picks the one that is seen.
QWidget* AutoBoosterPanel::build_expanded(const ordered_json& settings) {
  const auto& colors = ctx_.colors;
  const bool aggressive = booster::setting_bool(settings, "aggressive_mode", false);

  auto* normal = new QWidget;
  auto* normal_row = row_layout(6);
  normal_row->addWidget(make_icon("settings", 16, colors, "text_muted"));
  normal_row->addWidget(
      make_text(text("booster_uses_settings_below"), 13, colors, "text_muted", false, true), 1);
  normal->setLayout(normal_row);
  normal_mode_settings_ = normal;

  whitelist_count_ = make_text({}, 13, colors, "text_muted");
  whitelist_count_->setObjectName(QStringLiteral("whitelist_count_text"));
  // Comes after the label exists, because it writes straight into it.
  update_whitelist_count();

  auto* info = new QWidget;
  auto* info_column = column_layout(4);
  auto* info_row = row_layout(8);
  info_row->addWidget(make_icon("shield", 18, colors, "accent"));
  info_row->addWidget(make_text(text("booster_whitelist_label"), 13, colors, "text_secondary"));
  info_row->addWidget(whitelist_count_);
  info_row->addStretch(1);
  auto* manage = new QToolButton;
  manage->setObjectName(QStringLiteral("booster_manage_whitelist_btn"));
  manage->setText(text("booster_manage"));
  manage->setIcon(icon_image("settings", 14, to_qcolor(colors.accent)));
  manage->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  manage->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: 1px solid %1;"
                                       " border-radius: 6px; padding: 6px 10px;"
                                       " background: transparent; font-size: 12px; }")
                            .arg(css(colors, "accent")));
  // Opens the dialog that `build` created before this part. Its callback refreshes the count
  // beside this button.
  QObject::connect(manage, &QToolButton::clicked, [this] { whitelist_dialog_->show(); });
  info_row->addWidget(manage);
  info_column->addLayout(info_row);
  QLabel* note = make_text(text("booster_whitelist_info"), 11, colors, "text_muted");
  note->setWordWrap(true);
  info_column->addWidget(note);
  info->setLayout(info_column);
  aggressive_mode_info_ = info;

  aggressive_container_ = make_card(QStringLiteral("aggressive_mode_container"), "bg_card", 6,
                                    colors, QStringLiteral("none"));
  // Replaces whatever sheet the card had. The selector names this one frame, so the switch and
  // label inside it do not inherit the transparent background.
  aggressive_container_->setStyleSheet(
      QStringLiteral("QFrame#aggressive_mode_container { background: transparent;"
                     " border: none; border-radius: 6px; }"));
  auto* aggressive_row = row_layout(8);
  aggressive_row->setContentsMargins(8, 8, 8, 8);
  aggressive_switch_ = new ToggleSwitch;
  aggressive_switch_->setObjectName(QStringLiteral("aggressive_mode_switch"));
  aggressive_switch_->set_scale(0.8);
  aggressive_switch_->set_active_color(to_qcolor(colors.warning));
  aggressive_switch_->setChecked(aggressive);
  QObject::connect(aggressive_switch_, &ToggleSwitch::clicked,
                   [this] { on_aggressive_mode_toggle(aggressive_switch_->isChecked()); });
  aggressive_row->addWidget(aggressive_switch_);
  aggressive_row->addWidget(
      make_text(text("booster_aggressive_mode"), 14, colors, "text_secondary"));
  QToolButton* aggressive_info = info_button(16, colors, text("booster_aggressive_info_title"));
  QObject::connect(aggressive_info, &QToolButton::clicked, [this] {
    show_info_texts(ctx_, "booster_aggressive_info_title", "booster_aggressive_info_content");
  });
  aggressive_row->addWidget(aggressive_info);
  aggressive_row->addStretch(1);
  aggressive_container_->setLayout(aggressive_row);

  mode_description_ = make_text({}, 12, colors, "text_muted", false, true);
  mode_description_->setObjectName(QStringLiteral("mode_description_text"));
  mode_description_->setWordWrap(true);

  auto* expanded = new QWidget;
  expanded->setObjectName(QStringLiteral("auto_booster_expanded_content"));
  auto* column = column_layout(4);
  column->addSpacing(8);
  auto* status_row = row_layout(8);
  status_row->addWidget(make_text(text("booster_status_label"), 14, colors, "text_secondary"));
  status_row->addWidget(status_, 1);
  column->addLayout(status_row);
  column->addWidget(game_text_);
  column->addWidget(stats_text_);
  column->addSpacing(10);
  column->addWidget(divider(colors));
  column->addSpacing(8);
  column->addWidget(aggressive_container_);
  column->addWidget(mode_description_);
  column->addSpacing(6);
  column->addWidget(normal_mode_settings_);
  column->addWidget(aggressive_mode_info_);
  column->addSpacing(5);
  column->addWidget(create_auto_setting_checkbox(
      "auto_restore", QStringLiteral("Restore apps when game closes"), settings));
  column->addSpacing(8);
  column->addWidget(divider(colors));
  column->addSpacing(8);
  column->addWidget(build_background_card());
  expanded->setLayout(column);
  // Last on purpose. Until `setLayout` has run, the two mode widgets have no parent, and making
  // one visible then would open it as a window of its own.
  show_mode(aggressive);
  return expanded;
}

// Builds in order of dependence: the dialog and the shared labels, then the section around them,
// then the signals and booster callbacks, and at the end the handles for the caller. Run it on the
// UI thread, as it creates widgets.
AutoBoosterSection AutoBoosterPanel::build() {
  const auto& colors = ctx_.colors;
  whitelist_dialog_ = std::make_unique<WhitelistManagerDialog>(
      ctx_, booster_, [this] { update_whitelist_count(); });
  status_ = make_text(text("booster_disabled"), 16, colors, "text_secondary");
  status_->setObjectName(QStringLiteral("auto_booster_status"));
  game_text_ = make_text(text("booster_no_game_detected"), 14, colors, "text_muted");
  game_text_->setObjectName(QStringLiteral("auto_booster_game_text"));
  stats_text_ = make_text({}, 13, colors, "text_muted");
  stats_text_->setObjectName(QStringLiteral("auto_booster_stats_text"));
  toggle_switch_ = new ToggleSwitch;
  toggle_switch_->setObjectName(QStringLiteral("auto_booster_toggle_switch"));
  toggle_switch_->set_active_color(to_qcolor(colors.accent));
  toggle_switch_->setChecked(booster_.is_enabled());
  const auto settings = booster_.get_settings();

  // Starts with the plain border; `expand` below sets the right one for the booster's present
  // state.
  section_ = make_card(QStringLiteral("auto_booster_section"), "bg_card", 12, colors,
                       section_border(colors, false));
  auto* column = column_layout(4);
  column->setContentsMargins(15, 15, 15, 15);
  auto* header = row_layout(8);
  header->addWidget(make_icon("auto_awesome", 22, colors, "accent"));
  header->addWidget(make_weighted_text(text("booster_auto_game_booster"), 18, QFont::DemiBold,
                                       colors, "text_primary"));
  QToolButton* info = info_button(18, colors, text("booster_info_title"));
  QObject::connect(info, &QToolButton::clicked,
                   [this] { show_info_texts(ctx_, "booster_info_title", "booster_info_content"); });
  header->addWidget(info);
  header->addStretch(1);
  header->addWidget(toggle_switch_);
  column->addLayout(header);
  QLabel* description = make_text(text("booster_description"), 13, colors, "text_muted");
  description->setWordWrap(true);
  column->addWidget(description);
  expanded_ = build_expanded(settings);
  column->addWidget(expanded_);
  section_->setLayout(column);
  // Called after `setLayout`, when the expanded part has a parent, so showing it cannot open a
  // separate window.
  expand(booster_.is_enabled());

  QObject::connect(toggle_switch_, &ToggleSwitch::clicked,
                   [this] { on_auto_booster_toggle_with_expand(toggle_switch_->isChecked()); });
  // The callbacks are set first and the state is read afterwards. In the reverse order, a game
  // detected between the two steps would be missed until the next event.
  setup_callbacks();
  update_auto_booster_ui();

  AutoBoosterSection section;
  section.container = section_;
  section.nav.widgets["auto_booster_section"] = static_cast<QWidget*>(section_);
  section.nav.widgets["aggressive_mode_container"] = static_cast<QWidget*>(aggressive_container_);
  section.nav.widgets["auto_booster_toggle_switch"] = static_cast<QWidget*>(toggle_switch_);
  section.nav.widgets["aggressive_mode_switch"] = static_cast<QWidget*>(aggressive_switch_);
  // The handlers below hold the panel weakly, so a stored copy of them neither keeps it alive nor
  // touches it once it is gone.
  const std::weak_ptr<AutoBoosterPanel> weak = weak_from_this();
  // The handler reads the control's state instead of changing it, so the caller must have switched
  // the control first. A control that is not a `QAbstractButton` is ignored.
  section.nav.callbacks["on_auto_booster_toggle_with_expand"] =
      ControlHandler([weak](QWidget& control) {
        const auto self = weak.lock();
        const auto* button = qobject_cast<QAbstractButton*>(&control);
        if (self && button) self->on_auto_booster_toggle_with_expand(button->isChecked());
      });
  section.nav.callbacks["on_aggressive_mode_toggle"] = ControlHandler([weak](QWidget& control) {
    const auto self = weak.lock();
    const auto* button = qobject_cast<QAbstractButton*>(&control);
    if (self && button) self->on_aggressive_mode_toggle(button->isChecked());
  });
  // Answers false once the panel is gone, the same as for a booster that is switched off.
  section.nav.callbacks["auto_booster_is_enabled"] = std::function<bool()>([weak] {
    const auto self = weak.lock();
    return self && self->booster_.is_enabled();
  });
  // Reads the startup registration on the thread that calls it, and only the first time; after
  // that the call returns at once.
  section.sync = [weak] {
    if (const auto self = weak.lock()) self->_init_startup_checkbox();
  };
  return section;
}

// Redraws from one snapshot of the booster's figures, so the lines agree with each other. It
// touches widgets directly and therefore belongs on the UI thread; the other threads get here
// through `post`.
void AutoBoosterPanel::update_auto_booster_ui() {
  const auto stats = booster_.get_stats();
  const bool on = stats.value("enabled", false);
  const auto& colors = ctx_.colors;
  if (on) {
    status_->setText(text("booster_active_monitoring"));
    set_color(status_, colors, "success");
    // A current game that is not a string, such as null, means that the booster is on but no game
    // runs. Otherwise the name replaces "{game}" in the translated text, so a translation can put
    // it anywhere.
    if (stats["current_game"].is_string()) {
      game_text_->setText(QStringLiteral("🎮 ") +
                          text("booster_playing")
                              .replace(QStringLiteral("{game}"),
                                       to_qstring(stats["current_game"].get<std::string>())));
      set_color(game_text_, colors, "accent");
    } else {
      game_text_->setText(text("booster_waiting_launch"));
      set_color(game_text_, colors, "text_muted");
    }
  } else {
    status_->setText(text("booster_disabled"));
    set_color(status_, colors, "text_secondary");
    game_text_->setText(text("booster_enable_hint"));
    set_color(game_text_, colors, "text_muted");
  }
  // Brings the switch in line with what the booster reports, whatever was clicked. No `clicked`
  // signal follows, so this cannot start or stop it again.
  toggle_switch_->setChecked(on);
  // A value that is not a number counts as 0. With 3 boosts and 512 MB the line reads "3 boosts |
  // 512 MB freed total" after its symbol; without boosts it is cleared, and the freed figure is
  // not shown either.
  const double boosts = stats["total_boosts"].is_number() ? stats["total_boosts"].get<double>() : 0;
  if (boosts > 0) {
    const double freed =
        stats["total_ram_freed_mb"].is_number() ? stats["total_ram_freed_mb"].get<double>() : 0;
    stats_text_->setText(QStringLiteral("📊 ") + to_qstring(utils::format_fixed(boosts, 0)) +
                         QStringLiteral(" boosts | ") + to_qstring(utils::format_fixed(freed, 0)) +
                         QStringLiteral(" MB freed total"));
  } else {
    stats_text_->clear();
  }
  // An empty line would leave a gap above the divider.
  stats_text_->setVisible(!stats_text_->text().isEmpty());
  section_->update();
}

// Rewrites the section's whole sheet, so background and radius have to be repeated along with the
// border that changes. The selector keeps them off the widgets inside.
void AutoBoosterPanel::expand(bool on) {
  expanded_->setVisible(on);
  section_->setStyleSheet(
      QStringLiteral("QFrame#auto_booster_section { background-color: %1; border-radius: 12px;"
                     " border: %2; }")
          .arg(css(ctx_.colors, "bg_card"), section_border(ctx_.colors, on)));
}

// The switch is disabled until the worker's last step has run, so a second click cannot start a
// stop that overlaps a start. The section opens or closes at once, without waiting for the
// booster.
void AutoBoosterPanel::on_auto_booster_toggle_with_expand(bool on) {
  // Stopping waits for the watcher and starts the closed programs again: a worker's job.
  toggle_switch_->setEnabled(false);
  const std::weak_ptr<AutoBoosterPanel> weak = weak_from_this();
  start_daemon_thread(QStringLiteral("auto_booster_switch"), [weak, on] {
    // Holding the panel here keeps it alive while the booster starts or stops. The posted step
    // takes only the weak pointer and tests again, since the panel may be gone by the time it
    // runs.
    const auto self = weak.lock();
    if (!self) return;
    if (on) {
      self->booster_.start();
      self->ctx_.logger->info("Auto Game Booster enabled");
      // Done on this worker, so reading the registration does not hold up the UI thread.
      self->_init_startup_checkbox();
    } else {
      self->booster_.stop();
      self->ctx_.logger->info("Auto Game Booster disabled");
    }
    self->post([weak] {
      if (const auto panel = weak.lock()) {
        panel->toggle_switch_->setEnabled(true);
        panel->update_auto_booster_ui();
      }
    });
  });
  expand(on);
}

// Exactly one of the two mode parts is visible afterwards. It changes the display only; storing
// the mode is left to the caller.
void AutoBoosterPanel::show_mode(bool aggressive) {
  normal_mode_settings_->setVisible(!aggressive);
  aggressive_mode_info_->setVisible(aggressive);
  mode_description_->setText(text(aggressive ? "mode_desc_aggressive" : "mode_desc_normal"));
}

// The setting is stored first because the count that follows is read back from the booster's
// settings.
void AutoBoosterPanel::on_aggressive_mode_toggle(bool on) {
  booster_.update_settings({{"aggressive_mode", on}});
  show_mode(on);
  update_whitelist_count();
}

// Adds the lengths of both lists without comparing them, so an entry present in both counts twice.
// Lists of 3 and 2 give "5 apps", 1 and 0 give "1 app", and two empty ones "0 apps".
void AutoBoosterPanel::update_whitelist_count() {
  const auto settings = booster_.get_settings();
  const std::size_t count = booster::setting_list(settings, "whitelist").size() +
                            booster::setting_list(settings, "remembered_whitelist").size();
  whitelist_count_->setText(QString::number(count) +
                            (count == 1 ? QStringLiteral(" app") : QStringLiteral(" apps")));
}

// May be called from the page's synchronisation and from the switch's worker.
void AutoBoosterPanel::_init_startup_checkbox() {
  // `exchange` answers the former value, so of several callers, even at the same moment, just one
  // goes on to read. Later calls cannot overwrite a tick the user has changed since.
  if (startup_read_.exchange(true)) return;
  const bool registered = booster::is_startup_registered(booster_.windows());
  post([this, registered] { startup_checkbox_->setChecked(registered); });
}

// The box is disabled while the worker runs, so registering and unregistering cannot overlap. An
// old warning is hidden first, as it belongs to an earlier attempt.
void AutoBoosterPanel::_on_startup_checkbox_change(bool ticked) {
  startup_checkbox_->setEnabled(false);
  startup_note_->setVisible(false);
  const std::weak_ptr<AutoBoosterPanel> weak = weak_from_this();
  start_daemon_thread(QStringLiteral("booster_startup"), [weak, ticked] {
    const auto self = weak.lock();
    if (!self) return;
    auto& windows = self->booster_.windows();
    std::string why;
    bool registered = false;
    // The service is started even when the registration failed, and `why` then carries the reason
    // to the note. Only the registration's result decides whether the box stays ticked.
    if (ticked) {
      registered = booster::register_startup(windows, &why);
      (void)booster::start_background_service(windows);
    } else {
      (void)booster::unregister_startup(windows);
      (void)booster::stop_background_service(windows);
    }
    // Everything is captured by value, since the worker's variables are gone when this runs. On
    // success only the box is enabled again.
    self->post([weak, ticked, registered, why] {
      const auto panel = weak.lock();
      if (!panel) return;
      panel->startup_checkbox_->setEnabled(true);
      if (ticked && !registered) {
        // It runs for this logon, but Windows will not start it at the next one.
        panel->startup_checkbox_->setChecked(false);
        panel->startup_note_->setText(QStringLiteral("⚠ ") + to_qstring(why));
        panel->startup_note_->setVisible(true);
      }
    });
  });
}

// `context.auto_booster` is dereferenced without a test, so it must be set. The panel is put into
// its `shared_ptr` before `build`, which hands out weak pointers to it.
AutoBoosterSection build_auto_booster_section(ViewContext& context,
                                              std::shared_ptr<AutoBoosterPanel>& panel) {
  panel = std::make_shared<AutoBoosterPanel>(context, *context.auto_booster);
  auto section = panel->build();
  // The connection holds its own share of the panel and gives it up when the container is
  // destroyed. The signal handlers that captured a bare `this` therefore stay valid while the
  // container lives, even if the caller drops its pointer.
  QObject::connect(section.container, &QObject::destroyed, [panel]() mutable { panel.reset(); });
  return section;
}

// The booster may call these from a thread of its own, so they log where they are called and post
// the redraw. The logger is captured as a shared pointer and needs no panel: once the panel is
// gone, the events are still logged and the refresh does nothing.
void AutoBoosterPanel::setup_callbacks() {
  const std::weak_ptr<AutoBoosterPanel> weak = weak_from_this();
  // The weak pointer is tested twice, once to post and once when the post runs, because the panel
  // can go in between.
  const auto refresh = [weak] {
    if (const auto self = weak.lock()) {
      self->post([weak] {
        if (const auto panel = weak.lock()) panel->update_auto_booster_ui();
      });
    }
  };
  const auto logger = ctx_.logger;
  // Designated initialisers must follow the order in which the members are declared, so a callback
  // added here has to keep to that order.
  booster_.set_callbacks({
      .on_game_detected =
          [logger, refresh](const std::string& game, std::uint32_t) {
            logger->info("Auto-boost: Game detected - {}", game);
            refresh();
          },
      .on_game_closed =
          [logger, refresh](const std::string& game) {
            logger->info("Auto-boost: Game closed - {}", game);
            refresh();
          },
      .on_boost_activated =
          [logger, refresh](const std::string& game, int killed, double freed) {
            // The freed amount is logged without decimals: 512.4 appears as "512 MB".
            logger->info("Auto-boost activated for {}: {} processes, {:.0f} MB", game, killed,
                         freed);
            refresh();
          },
      .on_boost_deactivated =
          [logger, refresh](int restored) {
            logger->info("Auto-boost deactivated: {} processes restored", restored);
            refresh();
          },
  });
}

}  // namespace views
