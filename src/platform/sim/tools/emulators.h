#pragma once

#include "platform/sim/tools/commands.h"

namespace sim {

// The command-line tools of the simulated PC. Each reads and changes the machine as the
// Windows tool would and prints what it prints.
[[nodiscard]] Execution run_sc(const Session& session, const Invocation& invocation);
[[nodiscard]] Execution run_reg(const Session& session, const Invocation& invocation);
[[nodiscard]] Execution run_cmd(const Session& session, const Invocation& invocation);
[[nodiscard]] Execution run_powershell(const Session& session, const Invocation& invocation);
[[nodiscard]] Execution run_taskkill(const Session& session, const Invocation& invocation);
[[nodiscard]] Execution run_tasklist(const Session& session, const Invocation& invocation);
[[nodiscard]] Execution run_ipconfig(const Session& session, const Invocation& invocation);
[[nodiscard]] Execution run_netsh(const Session& session, const Invocation& invocation);
[[nodiscard]] Execution run_sfc(const Session& session, const Invocation& invocation);
[[nodiscard]] Execution run_dism(const Session& session, const Invocation& invocation);
[[nodiscard]] Execution run_cleanmgr(const Session& session, const Invocation& invocation);
[[nodiscard]] Execution run_powercfg(const Session& session, const Invocation& invocation);
[[nodiscard]] Execution run_schtasks(const Session& session, const Invocation& invocation);
[[nodiscard]] Execution run_fsutil(const Session& session, const Invocation& invocation);
[[nodiscard]] Execution run_bcdedit(const Session& session, const Invocation& invocation);
// Present only while the NVIDIA driver's copy is in System32.
[[nodiscard]] Execution run_nvidia_smi(const Session& session, const Invocation& invocation);

}  // namespace sim
