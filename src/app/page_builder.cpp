/*
 * Assembles the program and drives its life from settings to exit. main() loads the settings,
 * creates the engine objects, builds the page, screens and settings dialog in that order, shows
 * the window, and then either asks for the disclaimer or goes straight to initialize_app(). That
 * second stage starts the background work and the live inputs. Workers share the engine, settings
 * and state with the UI thread, so each is counted in running_ and the destructor waits for the
 * count to reach zero. Closing saves, flushes the logs and ends the process tree.
 */
#include "app/page_builder.h"

#include <algorithm>
#include <exception>
#include <iostream>
#include <utility>

#include <spdlog/spdlog.h>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QThread>

#include "app/startup_checks.h"
#include "email_marketing/hardware_id.h"
#include "email_marketing/registration.h"
#include "email_marketing/update_check.h"
#include "translations/translations.h"
#include "utils/colors.h"
#include "utils/hardware_info.h"
#include "utils/logging.h"
#include "utils/maker_site.h"
#include "utils/timer_startup.h"
#include "views/dialogs.h"
#include "views/shadow_profile_setup.h"
#include "views/switch_sync.h"
#include "views/ui_helpers.h"

namespace app {
namespace {

using std::chrono::steady_clock;

double ms_since(steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(steady_clock::now() - since).count();
}

// Runs `fn` now on the UI thread, or posts it there from any other.
void on_ui_thread(QObject* context, std::function<void()> fn) {
  // With no application object there is no UI thread to post to, so the call runs in place. On the
  // UI thread the work is finished when this returns; from another thread it may still be waiting.
  const auto* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() == app->thread()) {
    fn();
    return;
  }
  views::post_to_ui(context, std::move(fn));
}

}  // namespace

// The parameter has been moved from by the time the version is read, so the version comes from
// env_. This relies on env_ being declared before windows_version_ in the class.
PageBuilder::PageBuilder(AppEnvironment environment)
    : env_(std::move(environment)),
      logger_(utils::get_logger("main")),
      windows_version_(env_.windows.system()) {}

// Call this on the starting thread before the worker exists. If the worker did it itself,
// wait_all() could see zero and return before the worker had been counted.
void RunningTasks::begin() {
  std::lock_guard guard(lock_);
  ++count_;
}

// Must be the worker's last step, because the destructor may go on to free the page builder's
// members as soon as the count is zero. Each call pairs with one begin().
void RunningTasks::end() {
  std::lock_guard guard(lock_);
  if (--count_ == 0) ended_.notify_all();
}

void RunningTasks::wait_all() {
  std::unique_lock guard(lock_);
  // The condition is tested under the lock before sleeping, so the wait returns at once when
  // nothing is running, and a spurious wake-up only leads to another test.
  ended_.wait(guard, [this] { return count_ == 0; });
}

// Only reached when the program did not end its process tree (tests): the pre-warm's threads
// use the engine and the state, so they end first.
PageBuilder::~PageBuilder() { running_->wait_all(); }

// Returns a copy made under the lock, so callers on worker threads never hold a reference to a
// string that a language change is rewriting.
std::string PageBuilder::current_lang() const {
  std::lock_guard guard(lang_lock_);
  return current_lang_;
}

void PageBuilder::main() {
  load_settings();
  // The engine is given a raw pointer to this timer, so the timer has to exist first and stay
  // alive as long as the engine.
  engine_timer_ = std::make_unique<utils::TimerResolution>(env_.windows);
  optimizer_ =
      std::make_unique<optimizers::Torvane>(env_.windows, windows_version_, engine_timer_.get());
  restore_points_ = std::make_unique<optimizers::RestorePoints>(env_.windows);
  scanner_ = std::make_unique<utils::SystemScanner>(*optimizer_, env_.windows);
  shadow_profile_ = std::make_unique<utils::ShadowProfile>(env_.windows);
  // Has to be settled before the option records, the page and the view context are made, since all
  // of them take this value.
  is_shadow_profile_ = shadow_profile_->is_running_as_shadow_profile();
  if (is_shadow_profile_) logger_->info("Running inside the gaming account");
  quick_optimize_options_ = views::make_quick_optimize_options(is_shadow_profile_);
  full_optimize_options_ = views::make_full_optimize_options();
  debloat_options_ = views::make_debloat_options();
  game_booster_state_ = views::make_game_booster_state();
  // Without locks both booster objects stay null, and the view context then carries a null
  // auto_booster that its users have to expect.
  if (env_.locks != nullptr) {
    booster_config_ = std::make_unique<booster::ConfigStore>(
        booster::get_config_path(env_.data_dir), booster::Engine::in_app, *env_.locks);
    auto_booster_ = std::make_unique<utils::AutoGameBooster>(
        env_.windows, *booster_config_, optimizers::Torvane::get_game_booster_categories());
    // Reads the categories from game_booster_state_, which is why that state is made before this
    // block.
    auto_booster_->set_external_categories(game_booster_state_.categories->entries());
  }
  // The order matters: the screens are added to the page and switcher made by build_page(), and
  // the settings dialog is parented to that page's overlays.
  build_page();
  build_views();
  build_settings_dialog();
  show_centred();

  // Done after the window is shown, so this work does not delay its first appearance.
  for (const char* id : {"quick_optimize", "full_optimize", "debloat"}) {
    switcher_->_ensure_view_initialized(id);
  }
  logger_->info("All view switches pre-built");
  page_->update();
  start_timer_reapply();

  // Any answer other than true, not just a stored false, brings up the dialog.
  if (app_settings_->get_bool("disclaimer_accepted") != true) {
    logger_->info("Showing disclaimer dialog (first startup)");
    views::show_disclaimer_dialog(
        page_->overlays(), current_lang(), utils::COLORS, *app_settings_,
        [this] { return env_.windows.clock().wall_now(); },
        [this](bool accepted) { on_disclaimer_complete(accepted); });
    // Leaves the start-up half done on purpose: initialize_app() then runs from
    // on_disclaimer_complete() if the user accepts.
    return;
  }
  initialize_app();
}

utils::TimerResolution* PageBuilder::get_timer_resolver() {
  // The lock covers creation, so two threads asking at once get the same object. It is released on
  // return and does not guard later use of the pointer, which stays valid until the page builder
  // is destroyed.
  std::lock_guard guard(timer_lock_);
  if (!timer_resolver_) timer_resolver_ = std::make_unique<utils::TimerResolution>(env_.windows);
  return timer_resolver_.get();
}

utils::GamingBenchmark* PageBuilder::get_gaming_benchmark() {
  // Same pattern as the timer, but this also dereferences optimizer_, so it may only be called
  // after main() has created the engine.
  std::lock_guard guard(benchmark_lock_);
  if (!benchmark_) benchmark_ = std::make_unique<utils::GamingBenchmark>(*optimizer_, env_.windows);
  return benchmark_.get();
}

void PageBuilder::start_timer_reapply() {
  running_->begin();
  // The counter is captured as a shared pointer of its own, so it still exists while end() is
  // finishing even if the page builder is already going away.
  views::start_daemon_thread(QStringLiteral("timer_reapply"), [this, running = running_] {
    utils::delayed_startup_tasks(
        *app_settings_, [this] { return get_timer_resolver(); }, env_.windows.sleeper());
    running->end();
  });
}

void PageBuilder::load_settings() {
  const auto settings_file = env_.data_dir / utils::kSettingsFileName;
  app_settings_ = std::make_unique<utils::SettingsStore>(
      settings_file, utils::load_app_settings(settings_file, env_.windows.system()));
  {
    // The inner block releases the lock before the log line below calls current_lang(), which
    // takes the same non-recursive mutex and would otherwise deadlock.
    std::lock_guard guard(lang_lock_);
    current_lang_ = app_settings_->language();
  }
  logger_->info("Language loaded: {}", current_lang());
  if (!env_.executable) return;
  // The check is skipped both when there is no packaged executable and when its modification time
  // cannot be read.
  if (const auto mtime = modification_time_text(*env_.executable)) {
    check_changed_executable(*app_settings_, env_.data_dir, *mtime);
  }
}

void PageBuilder::build_page() {
  const std::string lang = current_lang();
  page_ = std::make_unique<PageFrame>(PageFrameOptions{
      .assets_dir = env_.assets_dir,
      .get_text = translations::get_text,
      .lang = lang,
      .is_shadow_profile = is_shadow_profile_,
      .footer_left =
          QStringLiteral("%1 %2").arg(QString::fromLatin1(APP_TITLE), QString::fromLatin1(VERSION)),
      .footer_right = views::to_qstring(utils::maker_web_address()),
      .on_menu_click = [this](int index) { on_menu_click(index); }});
  page_->set_close_handler([this] { close_window(); });
  // Needs page_ to exist, because the banner is placed on it straight away.
  build_update_banner();

  views::ViewSwitcher::Hooks hooks;
  hooks.wall_seconds = views::wall_seconds_of(&env_.windows.clock());
  // The sidebar is looked up when the hook runs, not when it is stored, so the hook always works
  // on the page's present menu containers.
  hooks.update_menu_selection = [this] {
    views::update_menu_selection(state_, page_->sidebar().menu_containers(), *logger_);
  };
  switcher_ = std::make_unique<views::ViewSwitcher>(
      state_, page_.get(),
      views::switch_page_caches(quick_optimize_options_, full_optimize_options_, debloat_options_),
      logger_, std::move(hooks));
}

// Call this only after main() has made the settings, engine, restore points and page, as they are
// dereferenced here. The timer and the benchmark are passed as callbacks instead, so building the
// context does not create them.
views::ViewContext PageBuilder::make_context() {
  QWidget* page = page_.get();
  return views::ViewContext{
      .page = page,
      .overlays = page_->overlays(),
      .state = state_,
      .state_lock = state_.state_lock,
      .app_settings = *app_settings_,
      .save_app_settings = [this] { return app_settings_->save(); },
      .set_busy = [this](bool value) { return state_.set_busy(value); },
      .get_text = translations::get_text,
      .get_lang = [this] { return current_lang(); },
      .colors = utils::COLORS,
      .severity_colors = utils::SEVERITY_COLORS,
      .CACHE_TTL = utils::CACHE_TTL,
      .logger = logger_,
      .data_dir = env_.data_dir,
      .optimizer = *optimizer_,
      .restore_points = *restore_points_,
      .shadow_profile = shadow_profile_.get(),
      .is_shadow_profile = is_shadow_profile_,
      .auto_booster = auto_booster_.get(),
      .game_booster_state = game_booster_state_,
      .quick_optimize_options = quick_optimize_options_,
      .full_optimize_options = full_optimize_options_,
      .debloat_options = debloat_options_,
      .get_timer_resolver = [this] { return get_timer_resolver(); },
      .show_view = [this](const std::string& view_id) { switcher_->show_view(view_id); },
      .show_info_dialog =
          [this, page](const QString& title, const QString& content) {
            // Title and text are copied into the posted step, because a worker that asks for the
            // dialog may have returned before the UI thread runs it.
            on_ui_thread(page, [this, title, content] {
              views::show_info_dialog(page_->overlays(), utils::COLORS, title, content);
            });
          },
      .show_confirmation_dialog =
          [this, page](const QString& title, const QString& message,
                       std::function<void()> on_confirm) {
            on_ui_thread(page, [this, title, message, on_confirm = std::move(on_confirm)] {
              // The language is read when the dialog is opened, so a request that waited in the
              // queue still uses the current one.
              views::show_confirmation_dialog(page_->overlays(), current_lang(), utils::COLORS,
                                              title, message, on_confirm);
            });
          },
      ._create_restore_point_with_ui =
          [this](const std::string& operation_name, QLabel* status_text) {
            // Runs on the calling thread, unlike the two dialog callbacks above, and hands its
            // result back directly.
            return views::_create_restore_point_with_ui(*restore_points_, operation_name,
                                                        status_text, current_lang(), utils::COLORS,
                                                        env_.windows.sleeper());
          },
      ._make_progress_callback =
          [](QProgressBar* bar, QLabel* text, QLabel* status, int max_len) {
            return views::_make_progress_callback(bar, text, status, max_len);
          },
      .create_progress_container =
          [](QLabel* status, QLabel* percent, QProgressBar* bar, const QList<QWidget*>& extra) {
            return views::create_progress_container(status, percent, bar, utils::COLORS, extra);
          },
      .mark_optimization_done =
          [this] {
            (void)utils::mark_optimization_done(env_.data_dir / utils::kOptimizationFlagFile,
                                                *logger_);
          },
      .show_benchmark_history =
          [this] {
            if (benchmark_dialogs_) benchmark_dialogs_->show_history();
          },
      .get_gaming_benchmark = [this] { return get_gaming_benchmark(); },
      .processes = &env_.windows.processes(),
      .clock = &env_.windows.clock(),
      .sleeper = &env_.windows.sleeper(),
      .windows_version = &windows_version_,
      .total_physical_memory = [this] { return env_.windows.system().total_physical_memory(); },
  };
}

void PageBuilder::build_views() {
  benchmark_dialogs_ = std::make_unique<views::BenchmarkDialogs>(
      page_->overlays(),
      [](std::string_view key, std::string_view lang) {
        return views::to_qstring(translations::get_text(key, lang));
      },
      [this] { return current_lang(); }, utils::COLORS,
      [this] {
        return utils::load_benchmark_history(env_.data_dir / utils::kBenchmarkHistoryFile);
      },
      env_.data_dir / utils::kBenchmarkHistoryFile, logger_);
  // Kept as a member because the builders receive a reference to it and the gaming account setup
  // uses it later from a worker thread.
  context_ = std::make_unique<views::ViewContext>(make_context());
  context_->scanner = scanner_.get();
  std::vector<views::ViewParts> answered;
  for (const views::ViewBuilder& builder : env_.builders) {
    for (views::ViewParts& parts : builder.build(*context_)) {
      // Keeps out ids without a position, since the sort below dereferences view_position()
      // unchecked, and entries without a widget, since the page is given parts.view directly.
      if (!views::view_position(parts.view_id) || !parts.view) {
        logger_->warn("Builder {} answered an unknown view '{}'", builder.name, parts.view_id);
        continue;
      }
      answered.push_back(std::move(parts));
    }
  }
  // A stable sort puts the screens in menu position order while keeping equal ids in builder
  // order. If two builders answer "scan", the earlier builder's one stays in front and is the one
  // the loop below keeps.
  std::stable_sort(answered.begin(), answered.end(), [](const auto& a, const auto& b) {
    return *views::view_position(a.view_id) < *views::view_position(b.view_id);
  });
  for (views::ViewParts& parts : answered) {
    if (switcher_->find(parts.view_id)) continue;
    page_->add_view(parts.view);
    for (QWidget* overlay : parts.overlays) overlay->setParent(page_.get());
    // Must come before the parts are moved into the switcher on the next line.
    views::merge_nav(navigation_, parts);
    switcher_->add_view(std::move(parts));
  }
  auto& widgets = navigation_.entries.widgets;
  // Added after the loop so that the list of views taken from the switcher covers every screen
  // that was added.
  widgets.emplace("menu_items", &page_->sidebar().menu_items());
  widgets.emplace("views", switcher_->views());
  auto& callbacks = navigation_.entries.callbacks;
  callbacks.emplace("update_menu_selection", std::function<void()>([this] {
                      views::update_menu_selection(state_, page_->sidebar().menu_containers(),
                                                   *logger_);
                    }));
  callbacks.emplace("on_menu_click", std::function<void(int)>([this](int i) { on_menu_click(i); }));
  callbacks.emplace("show_view", std::function<void(const std::string&)>(
                                     [this](const std::string& id) { switcher_->show_view(id); }));

  // Made before the gamepad navigation, whose frame dereferences the keyboard.
  keyboard_ = std::make_unique<views::VirtualKeyboard>(page_->overlays(), utils::COLORS);
  gamepad_navigation_ = std::make_unique<views::GamepadNavigation>(
      navigation_,
      views::GamepadNavigation::Frame{
          .state = state_,
          .page = page_.get(),
          .overlays = page_->overlays(),
          .keyboard = *keyboard_,
          .colors = utils::COLORS,
          .logger = logger_,
          .now_seconds = [this] {
            return std::chrono::duration<double>(env_.windows.clock().wall_now().time_since_epoch())
                .count();
          }});
  // With no controller source the handler stays null and initialize_app() starts nothing. Here it
  // is only constructed; it starts once the disclaimer is accepted.
  if (env_.controllers) {
    gamepad_handler_ = std::make_unique<utils::GamepadHandler>(
        *env_.controllers, env_.gamepad_available, gamepad_navigation_->controller_callbacks(),
        std::cout);
  }
}

void PageBuilder::show_centred() {
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect geometry = screen->geometry();
    // The screen's own top left corner is added because a primary screen need not begin at the
    // origin: if it begins at x = 100, the window is shifted by 100 as well.
    page_->move(geometry.topLeft() + centred_position(geometry.size()));
  }
  page_->resize(kWindowSize);
  page_->show();
  page_->raise();
  page_->activateWindow();
  page_->update();
  logger_->info("PERF startup: window shown {:.1f}ms after the process started",
                ms_since(env_.process_started));
}

void PageBuilder::on_menu_click(int index) {
  // Clicks during a running operation are dropped, not queued, so the user stays on the current
  // screen.
  if (state_.is_busy()) return;
  // Gamepad navigation can also call this with an index, so the range is checked here: -1 and the
  // entry count itself are both ignored.
  if (index < 0 || index >= static_cast<int>(views::kMenuEntries.size())) return;
  const std::string id(views::kMenuEntries[static_cast<std::size_t>(index)].id);
  logger_->info("PERF menu_click({}): received", id);
  // Set before the switch, so a menu update triggered by show_view() already sees the new index.
  state_.current_menu = index;
  switcher_->show_view(id);
}

void PageBuilder::on_disclaimer_complete(bool accepted) {
  if (accepted) {
    initialize_app();
    return;
  }
  end_declined();
}

// Unlike close_window(), this saves no settings and leaves through the event loop's exit instead
// of ending the process tree. The logs are flushed before either exit path is taken.
void PageBuilder::end_declined() {
  page_->hide();
  if (env_.keep_machine) env_.keep_machine();
  spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& logger) { logger->flush(); });
  if (env_.quit) {
    env_.quit(0);
  } else {
    QCoreApplication::exit(0);
  }
}

void PageBuilder::build_update_banner() {
  auto [banner, controls] = views::build_update_banner(
      utils::COLORS, translations::get_text, current_lang(),
      [this](views::UpdateBanner* shown) { views::dismiss_update(shown, *app_settings_); },
      [](const std::string& url) { views::open_download_url(url); });
  // The raw pointer and the controls are kept because the update check fills in this banner later,
  // if it finds an offer.
  update_banner_ = banner;
  update_banner_controls_ = std::move(controls);
  page_->place_update_banner(update_banner_);
}

void PageBuilder::build_settings_dialog() {
  const std::string lang = current_lang();
  // The dropdown and the status label are made here, not inside the dialog builder, because the
  // dialog, the language change and open_settings_dialog() all work on the same two widgets.
  language_dropdown_ = new views::LanguageDropdown(translations::get_text, lang);
  settings_status_ = new QLabel;
  // The callbacks passed here use settings_dialog_ and language_change_, which are only assigned
  // below. That works because they read the members when a button is pressed, not now.
  auto [dialog, controls] = views::build_settings_dialog(
      utils::COLORS, translations::get_text, lang, language_dropdown_, settings_status_,
      [this] { views::show_disclaimer_readonly(page_->overlays(), current_lang(), utils::COLORS); },
      [this] {
        views::show_privacy_policy(page_->overlays(), current_lang(), utils::COLORS,
                                   env_.assets_dir.parent_path() / "PRIVACY_POLICY.txt");
      },
      [this] { language_change_->_apply_language_change(); },
      [this] { views::close_settings(settings_dialog_, settings_status_, page_->overlays()); });
  settings_dialog_ = dialog;
  settings_controls_ = controls;
  language_change_ = std::make_unique<views::LanguageChange>(views::LanguageChangeParts{
      .page = page_.get(),
      .controls = settings_controls_,
      .language_dropdown = language_dropdown_,
      .status_text = settings_status_,
      .sidebar = &page_->sidebar(),
      .app_settings = app_settings_.get(),
      .state = &state_,
      .get_text = translations::get_text,
      .get_lang = [this] { return current_lang(); },
      .set_lang =
          [this](const std::string& lang) {
            // Pairs with current_lang(): the write takes the same lock as the reads, so a worker
            // gets either the old or the new code in full.
            std::lock_guard guard(lang_lock_);
            current_lang_ = lang;
          },
      .screens = [this] { return views::retext_screens(*switcher_); },
      .start_worker =
          [running = running_](std::function<void()> work) {
            // Counted before the thread starts, like the other workers, so that the destructor
            // also waits for a language change in progress.
            running->begin();
            views::start_daemon_thread(QStringLiteral("language_change"),
                                       [running, work = std::move(work)] {
                                         work();
                                         running->end();
                                       });
          },
      .logger = logger_});
  settings_dialog_->setParent(&page_->overlays());
  // Qt shows child widgets together with their parent unless they were hidden explicitly, so
  // without this the dialog could appear with the window.
  settings_dialog_->hide();
  QObject::connect(page_->sidebar().settings_button(), &QPushButton::clicked, page_.get(),
                   [this] { open_settings_dialog(); });
}

void PageBuilder::open_settings_dialog() {
  views::open_settings(settings_dialog_, settings_status_, language_dropdown_, *app_settings_,
                       page_->overlays());
}

void PageBuilder::start_backend_tasks() {
  // Without a transport neither worker is started and backend_ stays null.
  if (!env_.http) return;
  backend_ = std::make_unique<email_marketing::BackendClient>(
      *env_.http, email_marketing::BackendOptions{.base_url = env_.backend_url});
  // Read once on the UI thread, so both workers use the language at start-up even if the user
  // changes it while they run.
  const std::string lang = current_lang();
  running_->begin();
  views::start_daemon_thread(
      QStringLiteral("install_registration"), [this, lang, running = running_] {
        // The hardware id and summary are passed as functions, so the registration decides if and
        // when to collect them, and the work stays off the UI thread.
        email_marketing::register_installation(
            *backend_, *app_settings_,
            {.hardware_id =
                 [this] {
                   return email_marketing::get_hardware_id(env_.windows.system(), env_.data_dir);
                 },
             .hardware_summary =
                 [this](std::string* error) {
                   return utils::get_hardware_summary(env_.windows, error);
                 },
             .language = lang,
             .app_version = VERSION});
        running->end();
      });
  running_->begin();
  views::start_daemon_thread(QStringLiteral("update_check"), [this, lang, running = running_] {
    const auto offer = email_marketing::check_for_updates(*backend_, *app_settings_, VERSION,
                                                          env_.windows.clock());
    if (offer) {
      // Widgets may only be touched on the UI thread, so the offer is copied and posted there. The
      // end() below counts the worker alone and does not wait for this posted step.
      views::post_to_ui(update_banner_, [this, offer = *offer, lang] {
        views::show_update_offer(update_banner_, update_banner_controls_, offer,
                                 translations::get_text, lang);
      });
    }
    running->end();
  });
}

void PageBuilder::initialize_app() {
  // The flag is set and tested in one step, so a second call, for example from a repeated
  // acceptance, does not start the workers twice.
  if (std::exchange(initialized_, true)) return;
  // The first screen is shown before the warm-up, so that the user's starting view is selected by
  // then.
  switcher_->show_view("scan");
  const auto warm_started = steady_clock::now();
  views::warmup_views(switcher_->views(), *logger_, &state_);
  logger_->info("PERF warmup: {:.1f}ms", ms_since(warm_started));

  // The probes hold a raw engine pointer and run on worker threads. It stays valid because the
  // destructor waits for those workers before any member is freed.
  optimizers::Torvane* engine = optimizer_.get();
  views::SwitchStateProbes probes{
      .quick = [engine] { return engine->get_quick_optimize_states(); },
      .full = [engine] { return engine->get_full_optimize_states(); },
      .debloat = [engine] { return engine->get_nuclear_service_states(); }};
  running_->begin();
  views::start_daemon_thread(
      QStringLiteral("prewarm"), [this, probes = std::move(probes), running = running_] {
        // Loaders are counted on top of the pre-warm itself. With three loaders the count goes
        // from 1 to 4, falls to 3 when the pre-warm ends and reaches 0 after the last loader. This
        // holds only if each loader is reported as started before the pre-warm's own end().
        views::prewarm_cache(probes, state_, *logger_,
                             {.wall_seconds = views::wall_seconds_of(&env_.windows.clock()),
                              .on_loader_start = [running] { running->begin(); },
                              .on_loader_end = [running] { running->end(); }});
        running->end();
      });

  // Only needed inside the gaming account. It runs on a worker and uses context_, which
  // build_views() must have made by then.
  if (is_shadow_profile_) {
    running_->begin();
    views::start_daemon_thread(QStringLiteral("shadow_setup"), [this, running = running_] {
      views::_shadow_profile_setup(*context_);
      running->end();
    });
  }
  start_backend_tasks();

  if (env_.get_system_stats) {
    views::update_system_stats(
        page_.get(), page_->stat_widgets(), translations::get_text,
        [this] { return current_lang(); }, env_.get_system_stats, logger_);
  }
  // Started last, when a screen is already selected for controller input to act on.
  if (gamepad_handler_) gamepad_handler_->start();
}

void PageBuilder::close_window() {
  // An exception from saving is logged and swallowed here, so a failed write cannot keep the
  // window from closing.
  try {
    app_settings_->save();
    if (env_.keep_machine) env_.keep_machine();
  } catch (const std::exception& e) {
    logger_->error("Saving at closing failed: {}", e.what());
  }
  // Ending the process tree runs no destructors, so buffered log lines have to be written out
  // before it.
  spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& logger) { logger->flush(); });
  if (!env_.process_tree.terminate_own_process_tree()) {
    logger_->error("Could not end the program's process tree");
    // Reached only when the tree could not be ended. The event loop then stops in the ordinary
    // way, and the destructor's wait for the workers applies.
    QCoreApplication::exit(0);
  }
}

}  // namespace app
