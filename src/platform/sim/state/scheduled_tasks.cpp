#include "platform/sim/state/scheduled_tasks.h"

#include <vector>

#include <fmt/format.h>

#include "platform/sim/text.h"
#include "platform/utf16.h"

namespace sim {
namespace {

using platform::Hive;
using platform::RegValue;

constexpr std::string_view kTasksFolder = R"(C:\Windows\System32\Tasks)";
constexpr std::string_view kUtf16Bom = "\xFF\xFE";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// UTF-16 without a mark: ASCII text has a zero in every second byte.
bool looks_utf16(std::string_view bytes) { return bytes.size() >= 2 && bytes[1] == '\0'; }

// `base` followed by the folders and the name of a task path.
std::string below(std::string_view base, std::string_view task_path) {
  std::string out(base);
  for (const auto& part : split(task_path, '\\')) {
    if (!part.empty()) out += "\\" + part;
  }
  return out;
}

}  // namespace

std::string task_key(std::string_view task_path) { return below(kTaskTreeKey, task_path); }

void add_task(RegistryStore& store, std::string_view task_path, bool enabled) {
  const std::string key = task_key(task_path);
  std::uint32_t hash = 2166136261u;  // FNV-1a of the key, so an Id stays the same everywhere
  for (const char c : to_lower(key)) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  (void)store.write(Hive::local_machine, key, "Id",
                    RegValue::sz(fmt::format("{{{:08X}-0000-4000-8000-000000000000}}", hash)));
  (void)store.write(Hive::local_machine, key, "Enabled", RegValue::dword(enabled ? 1 : 0));
}

std::string task_definition_file(std::string_view task_path) {
  return below(kTasksFolder, task_path);
}

void store_task(RegistryStore& store, SandboxFs& files, std::string_view task_path,
                std::string_view xml, bool enabled) {
  add_task(store, task_path, enabled);
  const std::string file = task_definition_file(task_path);
  files.make_directories(file.substr(0, file.find_last_of('\\')));
  (void)files.write_file(file, encode_task_file(xml));
}

std::optional<std::string> stored_task_xml(SandboxFs& files, std::string_view task_path) {
  const auto bytes = files.read_file(task_definition_file(task_path));
  if (!bytes) return std::nullopt;
  return decode_task_file(*bytes);
}

void remove_task_definition(SandboxFs& files, std::string_view task_path) {
  (void)files.remove_file(task_definition_file(task_path));
}

bool runs_from(const ProcessTable& processes, std::string_view command) {
  const std::string file = normalise_windows_path(command);
  for (const auto& process : processes.all()) {
    if (iequals(process.path, file)) return true;
  }
  return false;
}

std::string decode_task_file(std::string_view bytes) {
  if (bytes.starts_with(kUtf8Bom)) return std::string(bytes.substr(kUtf8Bom.size()));
  const bool marked = bytes.starts_with(kUtf16Bom);
  if (!marked && !looks_utf16(bytes)) return std::string(bytes);
  const auto body = bytes.substr(marked ? kUtf16Bom.size() : 0);
  return utf16le_to_utf8(std::vector<std::uint8_t>(body.begin(), body.end()));
}

std::string encode_task_file(std::string_view xml) {
  const auto units = platform::utf8_to_utf16le(xml);
  std::string out(kUtf16Bom);
  out.append(units.begin(), units.end());
  return out;
}

}  // namespace sim
