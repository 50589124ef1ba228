// sfc /scannow and DISM /Online /Cleanup-Image /RestoreHealth | /StartComponentCleanup. Both
// need administrator rights; how long a run takes and its exit code can be scripted.
#include <chrono>
#include <string>

#include "platform/sim/text.h"
#include "platform/sim/tools/emulators.h"

namespace sim {
namespace {

using namespace std::chrono_literals;

constexpr int kElevationRequired = 740;
constexpr int kUnknownOption = 87;

constexpr std::string_view kDismBanner =
    "\r\nDeployment Image Servicing and Management tool\r\nVersion: 10.0.22621.2792\r\n\r\n";

Execution scripted(const Session& session, std::string_view key, ScriptedRun stock,
                   std::string out) {
  const ScriptedRun run = session.parts.scripted_runs.find(key).value_or(stock);
  Execution execution = finished(run.exit_code, std::move(out));
  execution.duration = run.duration;
  return execution;
}

bool has(const Invocation& invocation, std::string_view option) {
  for (std::size_t i = 1; i < invocation.args.size(); ++i) {
    if (iequals(invocation.args[i], option)) return true;
  }
  return false;
}

}  // namespace

Execution run_sfc(const Session& session, const Invocation& invocation) {
  if (!has(invocation, "/scannow")) {
    return finished(1, "\r\nMicrosoft (R) Windows (R) Resource Checker Version 6.0\r\n");
  }
  if (!session.admin) {
    return finished(1,
                    "You must be an administrator running a console session in\r\n"
                    "order to use the sfc utility.\r\n");
  }
  return scripted(session, "sfc", {14min, 0},
                  "\r\nBeginning system scan.  This process will take some time.\r\n\r\n"
                  "Beginning verification phase of system scan.\r\n"
                  "Verification 100% complete.\r\n\r\n"
                  "Windows Resource Protection did not find any integrity violations.\r\n");
}

Execution run_dism(const Session& session, const Invocation& invocation) {
  const std::string banner(kDismBanner);
  if (!session.admin) {
    return finished(kElevationRequired,
                    banner +
                        "\r\nError: 740\r\n\r\nElevated permissions are required to run DISM.\r\n"
                        "Use an elevated command prompt to complete these tasks.\r\n");
  }
  const bool image = has(invocation, "/Online") && has(invocation, "/Cleanup-Image");
  const std::string done =
      banner +
      "Image Version: 10.0.22631.2861\r\n\r\n"
      "[==========================100.0%==========================] The operation "
      "completed successfully.\r\nThe operation completed successfully.\r\n";
  if (image && has(invocation, "/RestoreHealth")) {
    return scripted(session, "dism restorehealth", {22min, 0}, done);
  }
  if (image && has(invocation, "/StartComponentCleanup")) {
    return scripted(session, "dism startcomponentcleanup", {9min, 0}, done);
  }
  return finished(kUnknownOption, banner + "\r\nError: 87\r\n\r\nThe option is unknown.\r\n");
}

Execution run_cleanmgr(const Session& session, const Invocation& invocation) {
  const bool drive = invocation.args.size() > 2 && iequals(invocation.args[1], "/d");
  if (!drive) return finished(0, "");
  return scripted(session, "cleanmgr", {40s, 0}, "");
}

}  // namespace sim
