// winget install from the Store catalogue of the simulated PC: a package id or a Store product
// id, an outcome per id that tests may script (an exit code, an error text, a hang).
#include <fmt/format.h>

#include "platform/sim/state/app_store.h"
#include "platform/sim/text.h"
#include "platform/sim/tools/app_tools.h"

namespace sim {
namespace {

constexpr int kNoPackageFound = -1978335212;  // 0x8A150014
constexpr std::string_view kOneDriveId = "Microsoft.OneDrive";

// The id after --id, or the first word after "install" that is no option or option value.
std::optional<std::string> package_id(const std::vector<std::string>& args) {
  for (std::size_t i = 2; i < args.size(); ++i) {
    if (iequals(args[i], "--id") && i + 1 < args.size()) return args[i + 1];
  }
  for (std::size_t i = 2; i < args.size(); ++i) {
    if (iequals(args[i], "--source") || iequals(args[i], "-s")) {
      ++i;
    } else if (!args[i].starts_with("-")) {
      return args[i];
    }
  }
  return std::nullopt;
}

WingetOutcome default_outcome(const Session& session, const std::string& id) {
  if (iequals(id, kOneDriveId) || session.parts.apps.catalogue_package(id)) return {};
  return {kNoPackageFound, {}, std::chrono::milliseconds(0), false};
}

void install(const Session& session, const std::string& id) {
  if (iequals(id, kOneDriveId)) {
    install_onedrive(session);
  } else if (const auto full_name = session.parts.apps.catalogue_package(id)) {
    register_user_package(session, *full_name);
  }
}

}  // namespace

Execution run_winget(const Session& session, const Invocation& invocation) {
  const auto& args = invocation.args;
  if (args.size() < 2 || !iequals(args[1], "install")) {
    return finished(
        1, "Windows Package Manager v1.6.3482\r\nusage: winget  [<command>] [<options>]\r\n");
  }
  const auto id = package_id(args);
  if (!id) return finished(1, "", "Argument name was not recognized for the current command.\r\n");
  const WingetOutcome outcome =
      session.parts.apps.winget_outcome(*id).value_or(default_outcome(session, *id));
  if (outcome.exit_code == 0 && outcome.installs) install(session, *id);
  std::string out = outcome.exit_code == kNoPackageFound
                        ? "No package found matching input criteria.\r\n"
                        : fmt::format("Found {0} [{0}]\r\nStarting package install...\r\n", *id);
  if (outcome.exit_code == 0) out += "Successfully installed\r\n";
  return {{outcome.exit_code, std::move(out), outcome.err}, outcome.duration};
}

}  // namespace sim
