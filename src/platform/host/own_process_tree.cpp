#include "platform/host/own_process_tree.h"

#include <signal.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/host/proc_files.h"

namespace host {
namespace {

bool is_pid_name(const std::string& name) {
  std::uint32_t pid = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
  return error == std::errc() && end == name.data() + name.size();
}

std::vector<platform::TreeProcess> running_processes() {
  std::vector<platform::TreeProcess> processes;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (!is_pid_name(name)) continue;
    const auto text = read_text_file("/proc/" + name + "/stat");
    if (!text) continue;  // ended meanwhile
    if (auto process = parse_pid_stat(*text)) processes.push_back(*process);
  }
  return processes;
}

}  // namespace

bool OwnProcessTree::terminate_own_process_tree() {
  const auto own = static_cast<std::uint32_t>(::getpid());
  for (const std::uint32_t pid : platform::process_descendants(own, running_processes())) {
    ::kill(static_cast<pid_t>(pid), SIGKILL);
  }
  ::_exit(0);
}

}  // namespace host
