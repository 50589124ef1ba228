#include "platform/sim/tools/programs.h"

#include <algorithm>
#include <array>
#include <filesystem>

#include "platform/sim/text.h"

namespace sim {
namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr std::uint64_t kDefaultMemoryMiB = 120;

struct TypicalMemory {
  std::string_view image;
  std::uint64_t mib;
};

constexpr std::array<TypicalMemory, 10> kTypicalMemory = {{
    {"chrome.exe", 310},
    {"msedge.exe", 260},
    {"firefox.exe", 380},
    {"discord.exe", 210},
    {"spotify.exe", 180},
    {"steam.exe", 160},
    {"epicgameslauncher.exe", 230},
    {"onedrive.exe", 90},
    {"code.exe", 340},
    {"update.exe", 12},
}};

std::string file_name(std::string_view windows_path) {
  const auto slash = windows_path.find_last_of('\\');
  return std::string(slash == std::string_view::npos ? windows_path
                                                     : windows_path.substr(slash + 1));
}

std::string folder_of(std::string_view windows_path) {
  const auto slash = windows_path.find_last_of('\\');
  return std::string(slash == std::string_view::npos ? windows_path
                                                     : windows_path.substr(0, slash));
}

// The newest "app-{version}" folder beside a Squirrel launcher that holds `image`.
std::optional<std::string> squirrel_target(Parts& parts, const std::string& folder,
                                           const std::string& image) {
  const auto entries = parts.files.list_directory(folder);
  if (!entries) return std::nullopt;
  std::vector<std::string> versions;
  for (const auto& entry : *entries) {
    if (entry.kind == platform::EntryKind::directory && istarts_with(entry.name, "app-")) {
      versions.push_back(entry.name);
    }
  }
  std::ranges::sort(versions, std::greater<>());
  for (const auto& version : versions) {
    const std::string candidate = folder + "\\" + version + "\\" + image;
    if (parts.files.is_file(candidate)) return candidate;
  }
  return std::nullopt;
}

void add_process(Parts& parts, const std::string& path, std::vector<std::string> args,
                 std::uint32_t parent_pid) {
  const std::string name = file_name(path);
  const std::uint32_t pid = parts.new_pid();
  parts.processes.add(
      {pid, parent_pid, name, path, std::move(args), typical_memory(name), false, false});
}

}  // namespace

std::uint64_t typical_memory(std::string_view image) {
  for (const auto& row : kTypicalMemory) {
    if (iequals(row.image, image)) return row.mib * kMiB;
  }
  return kDefaultMemoryMiB * kMiB;
}

bool launch_program(Parts& parts, const std::vector<std::string>& args, std::uint32_t parent_pid,
                    bool admin) {
  if (args.empty() || !iends_with(args[0], ".exe")) return false;
  const std::string path = normalise_windows_path(args[0]);
  if (path.empty() || !parts.files.is_file(path)) return false;
  parts.log.record({args, "", admin});

  // Update.exe only starts the program named after --processStart, from its newest version.
  if (iequals(file_name(path), "update.exe")) {
    const auto option = std::ranges::find_if(
        args, [](const std::string& arg) { return iequals(arg, "--processStart"); });
    if (option == args.end() || option + 1 == args.end()) return true;
    const auto target = squirrel_target(parts, folder_of(path), *(option + 1));
    // The launcher itself exits at once, so the program's parent id names a process gone.
    if (target) add_process(parts, *target, {*target}, parts.new_pid());
    return true;
  }
  add_process(parts, path, args, parent_pid);
  return true;
}

}  // namespace sim
