#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/sim/tools/commands.h"

namespace sim {

// The netsh commands of the TCP/IP globals and of an adapter's DNS servers; `words` are the
// arguments after "netsh". Absent for a command of another context.
[[nodiscard]] std::optional<Execution> run_netsh_network(const Session& session,
                                                         const std::vector<std::string>& words);

// The PowerShell scripts of the network tweaks and the gaming DNS; absent for another script.
[[nodiscard]] std::optional<Execution> run_network_script(const Session& session,
                                                          const std::string& script);

// Whether an adapter name passes the physical-adapter filter of the network scripts
// (-notmatch 'VirtualBox|VMware|Hyper-V|vEthernet').
[[nodiscard]] bool passes_physical_filter(std::string_view adapter_name);

}  // namespace sim
