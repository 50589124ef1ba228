// The memory agent's PowerShell statements. The agent lives in SysMain and keeps its settings
// under that service's Parameters key; it answers only while SysMain runs.
#include <regex>

#include "platform/sim/powershell/memory_agent.h"
#include "platform/sim/powershell/powershell_cmdlets.h"
#include "platform/sim/state/services.h"

namespace sim {
namespace {

using platform::Hive;
using platform::RegValue;

CmdletResult set_memory_compression(const Session& session, bool enabled) {
  CmdletResult result;
  if (!session.admin) {
    result.error = "Access is denied.";
  } else if (!session.parts.services.running("SysMain")) {
    result.error = "The service has not been started.";
  } else {
    (void)session.parts.store.write(Hive::local_machine, kMemoryAgentKey, "MemoryCompression",
                                    RegValue::dword(enabled ? 1 : 0));
  }
  return result;
}

// The try block's catch turns any failure into exit 1 without printing it.
CmdletResult disable_in_try(const Session& session, const std::smatch&) {
  CmdletResult result = set_memory_compression(session, false);
  result.action = ErrorAction::silently_continue;
  return result;
}

CmdletResult enable(const Session& session, const std::smatch&) {
  return set_memory_compression(session, true);
}

}  // namespace

void add_memory_agent_cmdlets(std::vector<Cmdlet>& rows) {
  rows.push_back({"Disable-MMAgent",
                  std::regex(R"(try \{ Disable-MMAgent -MemoryCompression -ErrorAction Stop; )"
                             R"(exit 0 \} catch \{ exit 1 \})"),
                  disable_in_try});
  rows.push_back({"Enable-MMAgent", std::regex(R"(Enable-MMAgent -MemoryCompression)"), enable});
}

}  // namespace sim
