// taskkill: /IM {image} and /PID {id} (each may repeat), /F, /T.
#include <charconv>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/sim/text.h"
#include "platform/sim/tools/emulators.h"

namespace sim {
namespace {

constexpr int kNotFound = 128;
constexpr int kRefused = 1;

struct Request {
  std::vector<std::string> images;
  std::vector<std::string> pids;
  bool force = false;
  bool tree = false;
  bool valid = true;
};

Request parse(const std::vector<std::string>& args) {
  Request request;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool has_value = i + 1 < args.size();
    if (iequals(arg, "/F")) {
      request.force = true;
    } else if (iequals(arg, "/T")) {
      request.tree = true;
    } else if (iequals(arg, "/IM") && has_value) {
      request.images.push_back(args[++i]);
    } else if (iequals(arg, "/PID") && has_value) {
      request.pids.push_back(args[++i]);
    } else {
      request.valid = false;
    }
  }
  if (request.images.empty() && request.pids.empty()) request.valid = false;
  return request;
}

std::optional<std::uint32_t> number(std::string_view text) {
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The process and, with /T, everything started under it, children first.
void collect(const std::vector<SimProcess>& all, const SimProcess& root, bool tree,
             std::vector<SimProcess>& out, std::set<std::uint32_t>& seen) {
  if (!seen.insert(root.pid).second) return;
  if (tree) {
    for (const auto& process : all) {
      if (process.parent_pid == root.pid && process.pid != root.pid) {
        collect(all, process, tree, out, seen);
      }
    }
  }
  out.push_back(root);
}

struct Outcome {
  std::string out;
  std::string err;
  int code = 0;
};

void end_process(const Session& session, const SimProcess& process, const SimProcess& named,
                 const Request& request, bool by_image, Outcome& outcome) {
  if (process.elevated && !session.admin) {
    outcome.err += fmt::format(
        "ERROR: The process \"{}\" with PID {} could not be terminated.\r\nReason: Access is "
        "denied.\r\n",
        process.name, process.pid);
    outcome.code = kRefused;
    return;
  }
  if (session.parts.processes.end(process.pid)) session.parts.timer.end_process(process.pid);
  if (process.pid != named.pid) {
    outcome.out += fmt::format(
        "SUCCESS: The process with PID {} (child process of PID {}) has been terminated.\r\n",
        process.pid, process.parent_pid);
  } else if (!request.force) {
    outcome.out +=
        fmt::format("SUCCESS: Sent termination signal to the process \"{}\" with PID {}.\r\n",
                    process.name, process.pid);
  } else if (by_image) {
    outcome.out += fmt::format("SUCCESS: The process \"{}\" with PID {} has been terminated.\r\n",
                               process.name, process.pid);
  } else {
    outcome.out +=
        fmt::format("SUCCESS: The process with PID {} has been terminated.\r\n", process.pid);
  }
}

void end_all(const Session& session, const std::vector<SimProcess>& targets, const Request& request,
             bool by_image, Outcome& outcome) {
  const auto all = session.parts.processes.all();
  for (const auto& named : targets) {
    std::vector<SimProcess> doomed;
    std::set<std::uint32_t> seen;
    collect(all, named, request.tree, doomed, seen);
    for (const auto& process : doomed) {
      end_process(session, process, named, request, by_image, outcome);
    }
  }
}

}  // namespace

Execution run_taskkill(const Session& session, const Invocation& invocation) {
  const Request request = parse(invocation.args);
  if (!request.valid) {
    return finished(1, "",
                    "ERROR: Invalid syntax. Neither /FI nor /PID nor /IM were specified.\r\n"
                    "Type \"TASKKILL /?\" for usage.\r\n");
  }
  Outcome outcome;
  for (const auto& image : request.images) {
    const auto targets = session.parts.processes.named(image);
    if (targets.empty()) {
      outcome.err += fmt::format("ERROR: The process \"{}\" not found.\r\n", image);
      outcome.code = kNotFound;
      continue;
    }
    end_all(session, targets, request, true, outcome);
  }
  for (const auto& text : request.pids) {
    const auto pid = number(text);
    const auto target = pid ? session.parts.processes.find(*pid) : std::nullopt;
    if (!target) {
      outcome.err += fmt::format("ERROR: The process \"{}\" not found.\r\n", text);
      outcome.code = kNotFound;
      continue;
    }
    end_all(session, {*target}, request, false, outcome);
  }
  return finished(outcome.code, std::move(outcome.out), std::move(outcome.err));
}

}  // namespace sim
