// OneDriveSetup.exe: installs OneDrive for the signed-in user, or with /uninstall ends it and
// removes it with its start entry.
#include "platform/sim/text.h"
#include "platform/sim/tools/app_tools.h"
#include "platform/sim/tools/programs.h"

namespace sim {
namespace {

using platform::Hive;
using platform::RegValue;

std::string folder_of(std::string_view path) {
  return std::string(path.substr(0, path.find_last_of('\\')));
}

void uninstall_onedrive(const Session& session) {
  for (const auto& process : session.parts.processes.named("OneDrive.exe")) {
    session.parts.processes.end(process.pid);
  }
  (void)session.parts.files.remove(kOneDriveExe);
  (void)session.parts.store.delete_value(Hive::current_user, kUserRunKey, "OneDrive");
}

}  // namespace

void install_onedrive(const Session& session) {
  auto& files = session.parts.files;
  files.make_directories(folder_of(kOneDriveExe));
  (void)files.write_file(kOneDriveExe, "MZ");
  (void)session.parts.store.write(
      Hive::current_user, kUserRunKey, "OneDrive",
      RegValue::sz("\"" + std::string(kOneDriveExe) + "\" /background"));
  (void)launch_program(session.parts, {std::string(kOneDriveExe), "/background"}, kExplorerPid,
                       session.admin);
}

Execution run_onedrive_setup(const Session& session, const Invocation& invocation) {
  bool uninstall = false;
  for (std::size_t i = 1; i < invocation.args.size(); ++i) {
    uninstall = uninstall || iequals(invocation.args[i], "/uninstall");
  }
  if (uninstall) {
    uninstall_onedrive(session);
  } else {
    install_onedrive(session);
  }
  return finished(0, "");
}

}  // namespace sim
