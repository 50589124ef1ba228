#include "views/language_change.h"

#include <exception>
#include <memory>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <QTimer>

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

}  // namespace views
