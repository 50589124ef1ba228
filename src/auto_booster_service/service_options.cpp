/*
 * Turns the command line into one action and carries out those that need no running service.
 * Parsing has no side effects: it collects unknown arguments or picks an action, and the caller
 * must look at the error before the action. The registration work is left to the booster's control
 * functions, whose results become a printed line and an exit code.
 */
#include "auto_booster_service/service_options.h"

#include <algorithm>

#include "utils/booster/service_control.h"

namespace auto_booster {

// Arguments must match exactly. "--status --foo bar" gives the error "--foo bar" and leaves the
// action at run, so the action means nothing while the error is set.
ParsedOptions parse_options(const std::vector<std::string>& args) {
  ParsedOptions parsed;
  const auto given = [&](const char* option) {
    return std::ranges::find(args, option) != args.end();
  };
  for (const auto& arg : args) {
    if (arg != "--register" && arg != "--unregister" && arg != "--status" && arg != "-h" &&
        arg != "--help") {
      parsed.error = parsed.error.empty() ? arg : parsed.error + " " + arg;
    }
  }
  // An unknown argument wins even over --help.
  if (!parsed.error.empty()) return parsed;
  // Help comes before the other options. The order of the tests decides, not the order typed:
  // "--status --register" registers.
  if (given("-h") || given("--help")) {
    parsed.action = ServiceAction::help;
  } else if (given("--register")) {
    parsed.action = ServiceAction::register_startup;
  } else if (given("--unregister")) {
    parsed.action = ServiceAction::unregister_startup;
  } else if (given("--status")) {
    parsed.action = ServiceAction::status;
  }
  // With no arguments the default stands, and the service itself is run.
  return parsed;
}

std::string usage_line() {
  return "usage: auto_booster_service [-h] [--register] [--unregister] [--status]\n";
}

std::string help_text() {
  return usage_line() +
         "\n"
         "Auto Game Booster Service\n"
         "\n"
         "options:\n"
         "  -h, --help    show this help message and exit\n"
         "  --register    Register for Windows startup\n"
         "  --unregister  Remove from Windows startup\n"
         "  --status      Check startup registration status\n";
}

int run_option(ServiceAction action, platform::Windows& windows, std::ostream& out) {
  switch (action) {
    case ServiceAction::register_startup: {
      const bool ok = booster::register_startup(windows);
      out << (ok ? "Successfully registered for Windows startup" : "Failed to register for startup")
          << "\n";
      return ok ? 0 : 1;
    }
    case ServiceAction::unregister_startup: {
      const bool ok = booster::unregister_startup(windows);
      out << (ok ? "Successfully removed from Windows startup" : "Failed to unregister") << "\n";
      return ok ? 0 : 1;
    }
    case ServiceAction::status:
      // Both answers exit with 0, so a script has to read the text to tell them apart.
      out << (booster::is_startup_registered(windows)
                  ? "Auto Game Booster Service is registered for startup"
                  : "Auto Game Booster Service is NOT registered for startup")
          << "\n";
      return 0;
    case ServiceAction::help:
      out << help_text();
      return 0;
    // Running the service is main()'s part; this case only completes the switch.
    case ServiceAction::run:
      break;
  }
  return 0;
}

}  // namespace auto_booster
