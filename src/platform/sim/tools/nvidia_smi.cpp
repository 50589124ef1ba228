// nvidia-smi.exe, installed in System32 with the NVIDIA driver: the one query of the GPU's use
// that the program makes, answered from the machine's figures.
#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "platform/sim/tools/emulators.h"

namespace sim {
namespace {

constexpr std::string_view kNoDriver =
    "NVIDIA-SMI has failed because it couldn't communicate with the NVIDIA driver. Make sure "
    "that the latest NVIDIA driver is installed and running.\r\n\r\n";
constexpr std::string_view kInvalidArguments =
    "Invalid combination of input arguments. Please run 'nvidia-smi -h' for help.\r\n\r\n";
constexpr int kExitDriverNotLoaded = 9;
constexpr int kExitInvalidArguments = 2;

bool has(const Invocation& invocation, std::string_view arg) {
  return std::find(invocation.args.begin() + 1, invocation.args.end(), arg) !=
         invocation.args.end();
}

}  // namespace

Execution run_nvidia_smi(const Session& session, const Invocation& invocation) {
  if (!has(invocation, "--query-gpu=utilization.gpu") ||
      !has(invocation, "--format=csv,noheader,nounits")) {
    return finished(kExitInvalidArguments, std::string(kInvalidArguments));
  }
  const auto utilization = session.parts.figures.nvidia_utilization();
  if (!utilization) return finished(kExitDriverNotLoaded, std::string(kNoDriver));
  return finished(0, fmt::format("{}\r\n", *utilization));
}

}  // namespace sim
