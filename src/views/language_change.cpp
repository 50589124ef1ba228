#include "views/language_change.h"

#include <exception>
#include <memory>
#include <mutex>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include "views/ui_helpers.h"

namespace views {
namespace {

struct StepwiseRun {
  std::vector<RetextScreen> screens;
  std::string lang;
  std::shared_ptr<spdlog::logger> logger;
  std::function<void(RetextResult)> done;
  RetextResult result;
  std::size_t next = 0;
};

// The scan and results views name their failures in a form of their own.
std::string failure_line(const RetextScreen& screen, const char* error) {
  if (screen.view_id == "scan" || screen.view_id == "results") {
    return fmt::format("Error updating {} view: {}", screen.name, error);
  }
  return fmt::format("Error rebuilding {}: {}", screen.name, error);
}

void run_step(QObject* context, const std::shared_ptr<StepwiseRun>& run) {
  if (run->next == run->screens.size()) {
    if (run->done) run->done(std::move(run->result));
    return;
  }
  const RetextScreen& screen = run->screens[run->next++];
  try {
    screen.rebuild(run->lang);
    run->result.rebuilt.push_back(screen.name);
  } catch (const std::exception& e) {
    run->logger->error("{}", failure_line(screen, e.what()));
    run->result.failed.push_back(screen.name);
  } catch (...) {
    run->logger->error("{}", failure_line(screen, "unknown error"));
    run->result.failed.push_back(screen.name);
  }
  QTimer::singleShot(0, context, [context, run] { run_step(context, run); });
}

}  // namespace

std::vector<RetextScreen> retext_screens(const ViewSwitcher& switcher) {
  std::vector<RetextScreen> screens;
  for (const std::string_view id : kRetextOrder) {
    const ViewParts* parts = switcher.find(id);
    if (!parts || !parts->rebuild) continue;
    screens.push_back({std::string(id), parts->name, parts->rebuild});
  }
  return screens;
}

void rebuild_screens_stepwise(QObject* context, std::vector<RetextScreen> screens, std::string lang,
                              std::shared_ptr<spdlog::logger> logger,
                              std::function<void(RetextResult)> done) {
  auto run = std::make_shared<StepwiseRun>(StepwiseRun{.screens = std::move(screens),
                                                       .lang = std::move(lang),
                                                       .logger = std::move(logger),
                                                       .done = std::move(done)});
  QTimer::singleShot(0, context, [context, run] { run_step(context, run); });
}

QString restart_note(const TextLookup& get_text, std::string_view lang,
                     const std::vector<std::string>& failed) {
  return QStringLiteral("\n\u26A0 ") + to_qstring(get_text("restart_needed", lang)) +
         QStringLiteral(": ") + to_qstring(fmt::format("{}", fmt::join(failed, ", ")));
}

void LanguageChange::_apply_language_change() {
  const std::string lang = parts_.language_dropdown->value();
  if (lang.empty() || lang == parts_.get_lang()) return;
  show_apply_busy(parts_.controls, language_name(lang));
  parts_.start_worker([this, lang] {
    on_language_change(lang);
    post_to_ui(parts_.page, [this, lang] { retext(lang); });
  });
}

void LanguageChange::on_language_change(const std::string& lang) {
  // A failed save is logged by the store; the change goes on, and the next start comes up in
  // the old language.
  parts_.app_settings->update([&](utils::AppSettings& record) { record["language"] = lang; });
}

void LanguageChange::retext(const std::string& lang) {
  const TextLookup& get_text = parts_.get_text;
  try {
    parts_.status_text->setText(to_qstring(get_text("language_set_to", lang)) + QLatin1Char(' ') +
                                to_qstring(language_name(lang)));
    rebuild_settings_lang(parts_.controls, get_text, lang);
    parts_.language_dropdown->set_label(to_qstring(get_text("language_label", lang)));
    update_menu_texts_for_language(parts_.sidebar->menu_containers(), get_text, lang,
                                   *parts_.logger);
    if (auto* text = parts_.sidebar->settings_button()->findChild<QLabel*>("settings_text")) {
      text->setText(to_qstring(get_text("settings", lang)));
    } else {
      parts_.logger->debug("Could not update settings button: it has no text");
    }
    parts_.set_lang(lang);
    {
      std::lock_guard guard(parts_.state->state_lock);
      parts_.state->cache_time_quick = 0;
      parts_.state->cache_time_full = 0;
      parts_.state->cache_time_debloat = 0;
    }
  } catch (const std::exception& e) {
    parts_.logger->error("Error updating language: {}", e.what());
    show_apply_ready(parts_.controls, get_text, parts_.get_lang());
    return;
  }
  rebuild_screens_stepwise(parts_.page, parts_.screens(), lang, parts_.logger,
                           [this, lang](RetextResult result) { finish(lang, result); });
}

void LanguageChange::finish(const std::string& lang, const RetextResult& result) {
  if (!result.failed.empty()) {
    parts_.status_text->setText(parts_.status_text->text() +
                                restart_note(parts_.get_text, lang, result.failed));
  }
  parts_.logger->info("Language change complete. Rebuilt: [{}], Failed: [{}]",
                      fmt::join(result.rebuilt, ", "), fmt::join(result.failed, ", "));
  parts_.page->update();
  parts_.logger->info("Page updated after language change");
  show_apply_ready(parts_.controls, parts_.get_text, parts_.get_lang());
}

}  // namespace views
