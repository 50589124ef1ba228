// netsh: the command tree as a table of word sequences, each with its handler. The stack resets
// need administrator rights.
#include <array>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/sim/text.h"
#include "platform/sim/tools/emulators.h"
#include "platform/sim/tools/network_tools.h"

namespace sim {
namespace {

using Words = std::vector<std::string>;
using Handler = Execution (*)(const Session&, const Words& rest);

constexpr std::string_view kElevationRequired =
    "The requested operation requires elevation (Run as administrator).\r\n\r\n";

Execution winsock_reset(const Session& session, const Words&) {
  if (!session.admin) return finished(1, std::string(kElevationRequired));
  return finished(0,
                  "\r\nSucessfully reset the Winsock Catalog.\r\n"
                  "You must restart the computer in order to complete the reset.\r\n\r\n");
}

constexpr std::array<std::string_view, 8> kIpResetParts = {
    "Compartment Forwarding", "Compartment", "Control Protocol",
    "Echo Sequence Request",  "Global",      "Interface",
    "Unicast Address",        "Route",
};

Execution ip_reset(const Session& session, const Words&) {
  if (!session.admin) {
    return finished(1, "Resetting Compartment Forwarding, failed.\r\nAccess is denied.\r\n\r\n");
  }
  std::string out;
  for (const auto part : kIpResetParts) out += fmt::format("Resetting {}, OK!\r\n", part);
  return finished(0, out + "Restart the computer to complete this action.\r\n\r\n");
}

struct Command {
  std::vector<std::vector<std::string_view>> words;  // each word with its accepted spellings
  Handler handler;
};

const std::vector<Command>& commands() {
  static const std::vector<Command> table = {
      {{{"winsock"}, {"reset"}}, winsock_reset},
      {{{"int", "interface"}, {"ip", "ipv4"}, {"reset"}}, ip_reset},
  };
  return table;
}

bool word_matches(const std::vector<std::string_view>& spellings, std::string_view word) {
  for (const auto spelling : spellings) {
    if (iequals(spelling, word)) return true;
  }
  return false;
}

}  // namespace

Execution run_netsh(const Session& session, const Invocation& invocation) {
  const Words words(invocation.args.begin() + 1, invocation.args.end());
  for (const auto& command : commands()) {
    if (words.size() < command.words.size()) continue;
    bool match = true;
    for (std::size_t i = 0; match && i < command.words.size(); ++i) {
      match = word_matches(command.words[i], words[i]);
    }
    if (match) {
      return command.handler(
          session,
          Words(words.begin() + static_cast<std::ptrdiff_t>(command.words.size()), words.end()));
    }
  }
  if (auto network = run_netsh_network(session, words)) return *std::move(network);
  return finished(1, fmt::format("The following command was not found: {}.\r\n", invocation.tail));
}

}  // namespace sim
