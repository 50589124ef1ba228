// ipconfig: the adapter summary, /flushdns, /release and /renew (the last two need
// administrator rights).
#include <string>

#include "platform/sim/text.h"
#include "platform/sim/tools/emulators.h"

namespace sim {
namespace {

constexpr std::string_view kHeading = "\r\nWindows IP Configuration\r\n\r\n";
constexpr std::string_view kAdapter =
    "\r\nEthernet adapter Ethernet:\r\n\r\n"
    "   Connection-specific DNS Suffix  . : fritz.box\r\n"
    "   Link-local IPv6 Address . . . . . : fe80::6d1c:42a7:91e3:5b20%12\r\n"
    "   IPv4 Address. . . . . . . . . . . : 192.168.178.42\r\n"
    "   Subnet Mask . . . . . . . . . . . : 255.255.255.0\r\n"
    "   Default Gateway . . . . . . . . . : 192.168.178.1\r\n";
constexpr std::string_view kReleased =
    "\r\nEthernet adapter Ethernet:\r\n\r\n"
    "   Connection-specific DNS Suffix  . : \r\n"
    "   Link-local IPv6 Address . . . . . : fe80::6d1c:42a7:91e3:5b20%12\r\n"
    "   Default Gateway . . . . . . . . . : \r\n";

}  // namespace

Execution run_ipconfig(const Session& session, const Invocation& invocation) {
  const auto& args = invocation.args;
  const std::string option = args.size() > 1 ? to_lower(args[1]) : "";
  const std::string heading(kHeading);
  if (option.empty() || option == "/all") return finished(0, heading + std::string(kAdapter));
  if (option == "/flushdns") {
    return finished(0, heading + "Successfully flushed the DNS Resolver Cache.\r\n");
  }
  if (option == "/release" || option == "/renew") {
    if (!session.admin) {
      return finished(1, heading + "The requested operation requires elevation.\r\n");
    }
    return finished(0, heading + std::string(option == "/release" ? kReleased : kAdapter));
  }
  return finished(1,
                  "\r\nError: unrecognized or incomplete command line.\r\n\r\nUSAGE:\r\n"
                  "    ipconfig [/allcompartments] [/? | /all | \r\n");
}

}  // namespace sim
