// Every tweak of every page against its golden record (golden/*.txt): the whole difference
// the simulated PC shows from its stock state after the applier, and after the restorer that
// follows it, and the commands each of them runs, as administrator on a fresh Windows 11.
//
// A record lists, for each direction, what must hold afterwards: "{subject} = {value}" lines
// (a registry value with its type, a scheduled task, a boot setting, an adapter property or
// DNS, a TCP global, an app package; "deleted" for one that must be gone), "run {command}"
// lines in the order the tweak runs them ("run powershell ~ {text}" for a script holding that
// text) and "queue {line}" for a line left for the elevated batch. Every other subject must
// keep its stock value.
#include <fstream>
#include <map>
#include <set>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include "optimizers/child_runs.h"
#include "optimizers/elevated_batch.h"
#include "platform/sim/machine.h"
#include "platform/sim/state/app_store.h"
#include "platform/sim/state/boot_settings.h"
#include "platform/sim/state/scheduled_tasks.h"
#include "platform/sim/text.h"
#include "test_support/engine_fixture.h"

namespace optimizers {
namespace {

using platform::Hive;
using platform::RegType;
using platform::RegValue;

// What a direction must leave: subjects (lower-cased) with their values, the commands it runs
// and the lines it queues.
struct Expectation {
  std::map<std::string, std::string> subjects;
  std::map<std::string, std::string> shown;  // the subject as the record spells it
  std::vector<std::string> runs;
  std::vector<std::string> queued;
};

struct Record {
  std::string key;
  std::string file;
  Expectation apply;
  Expectation restore;
};

void PrintTo(const Record& record, std::ostream* os) { *os << record.key; }

std::string trimmed(std::string_view text) { return std::string(sim::trim(text)); }

constexpr std::array<const char*, 8> kRecordFiles = {
    "gaming_desktop", "power_memory",     "services_disk_privacy", "full_system",
    "network",        "debloat_services", "app_packages",          "copilot_recall"};

std::vector<Record> load_records() {
  std::vector<Record> records;
  for (const char* name : kRecordFiles) {
    std::ifstream in(std::string(TORVANE_GOLDEN_DIR) + "/" + name + ".txt");
    EXPECT_TRUE(in) << name;
    Expectation* current = nullptr;
    for (std::string line; std::getline(in, line);) {
      const std::string text = trimmed(line);
      if (text.empty() || text.starts_with('#')) continue;
      if (text.starts_with('[')) {
        records.push_back({text.substr(1, text.size() - 2), name, {}, {}});
        current = nullptr;
      } else if (text == "apply" || text == "restore") {
        current = text == "apply" ? &records.back().apply : &records.back().restore;
      } else if (current == nullptr) {
        ADD_FAILURE() << name << ": a line outside apply and restore: " << text;
      } else if (text.starts_with("run ")) {
        current->runs.push_back(text.substr(4));
      } else if (text.starts_with("queue ")) {
        current->queued.push_back(text.substr(6));
      } else if (const auto equals = text.find(" = "); equals != std::string::npos) {
        const std::string subject = trimmed(text.substr(0, equals));
        current->subjects[sim::to_lower(subject)] = trimmed(text.substr(equals + 3));
        current->shown[sim::to_lower(subject)] = subject;
      } else {
        ADD_FAILURE() << name << ": an unreadable line: " << text;
      }
    }
  }
  return records;
}

const std::vector<Record>& records() {
  static const std::vector<Record> all = load_records();
  return all;
}

std::string value_text(const RegValue& value) {
  switch (value.type) {
    case RegType::dword:
      return fmt::format("REG_DWORD {}", *value.as<std::uint32_t>());
    case RegType::qword:
      return fmt::format("REG_QWORD {}", *value.as<std::uint64_t>());
    case RegType::sz:
      return "REG_SZ " + *value.as<std::string>();
    case RegType::expand_sz:
      return "REG_EXPAND_SZ " + *value.as<std::string>();
    case RegType::multi_sz:
      return fmt::format("REG_MULTI_SZ {}", fmt::join(*value.as<std::vector<std::string>>(), "|"));
    case RegType::binary:
      return fmt::format("REG_BINARY {:02X}",
                         fmt::join(*value.as<std::vector<std::uint8_t>>(), " "));
    default:
      return "REG_NONE";
  }
}

using State = std::map<std::string, std::string>;

bool under(std::string_view path, std::string_view key) {
  return sim::iequals(path, key) || sim::istarts_with(path, std::string(key) + "\\");
}

// Registry values, except under the keys that stand for tasks, the boot entry and app
// packages, which are subjects of their own.
void add_values(const sim::RegKeyData& key, const std::string& path, State& state) {
  const auto cut = path.find('\\');
  if (cut != std::string::npos) {
    const std::string_view relative = std::string_view(path).substr(cut + 1);
    if (under(relative, sim::kTaskTreeKey) || under(relative, sim::kBootEntryKey) ||
        under(relative, sim::kPackageRepositoryKey)) {
      return;
    }
  }
  for (const auto& value : key.values) {
    state[sim::to_lower(path + "\\" + value.name)] = trimmed(value_text(value.value));
  }
  for (const auto& sub : key.keys) add_values(sub, path + "\\" + sub.name, state);
}

const platform::NamedRegValue* value_named(const sim::RegKeyData& key, std::string_view name) {
  const auto it = std::ranges::find_if(
      key.values, [&](const platform::NamedRegValue& v) { return sim::iequals(v.name, name); });
  return it == key.values.end() ? nullptr : &*it;
}

void add_tasks(const sim::RegKeyData& key, const std::string& path, State& state) {
  if (value_named(key, "Id") != nullptr) {
    const auto* enabled = value_named(key, "Enabled");
    const bool on = enabled == nullptr || enabled->value != RegValue::dword(0);
    state[sim::to_lower("task " + path)] = on ? "enabled" : "disabled";
  }
  for (const auto& sub : key.keys) add_tasks(sub, path + "\\" + sub.name, state);
}

const sim::RegKeyData* child(const sim::RegKeyData& key, std::string_view path) {
  const sim::RegKeyData* at = &key;
  for (const auto& part : sim::split(path, '\\')) {
    const auto it = std::ranges::find_if(
        at->keys, [&](const sim::RegKeyData& k) { return sim::iequals(k.name, part); });
    if (it == at->keys.end()) return nullptr;
    at = &*it;
  }
  return at;
}

void add_network(sim::Machine& machine, State& state) {
  for (const auto& adapter : machine.network_state().adapters()) {
    for (const auto& property : adapter.properties) {
      state[sim::to_lower(fmt::format("adapter {} {}", adapter.name, property.keyword))] =
          property.value;
    }
    state[sim::to_lower(fmt::format("adapter {} dns", adapter.name))] =
        adapter.dhcp_dns ? "dhcp"
                         : fmt::format("static {}", fmt::join(adapter.static_servers, " "));
  }
  const auto tcp = machine.network_state().tcp();
  const std::pair<const char*, const std::string*> globals[] = {
      {"rss", &tcp.rss},
      {"autotuninglevel", &tcp.autotuning},
      {"ecncapability", &tcp.ecn},
      {"timestamps", &tcp.timestamps},
      {"heuristics", &tcp.heuristics},
      {"congestionprovider", &tcp.congestion_provider}};
  for (const auto& [name, value] : globals)
    state[std::string("tcp ") + name] = sim::to_lower(*value);
}

// Every subject of the machine with its value.
State state_of(sim::Machine& machine) {
  State state;
  const auto hklm = machine.raw_registry().export_hive(Hive::local_machine);
  const auto hkcu = machine.raw_registry().export_hive(Hive::current_user);
  add_values(hklm, "HKLM", state);
  add_values(hkcu, "HKCU", state);
  if (const auto* tasks = child(hklm, sim::kTaskTreeKey)) {
    for (const auto& sub : tasks->keys) add_tasks(sub, "\\" + sub.name, state);
  }
  if (const auto* boot = child(hklm, sim::kBootEntryKey)) {
    for (const auto& value : boot->values) {
      state[sim::to_lower("boot " + value.name)] = value.value.as<std::string>().value_or("?");
    }
  }
  if (const auto* packages = child(hkcu, sim::kPackageRepositoryKey)) {
    for (const auto& sub : packages->keys) {
      state[sim::to_lower("package " + sim::package_name(sub.name))] = "installed";
    }
  }
  for (const auto& full_name : machine.app_store().provisioned()) {
    state[sim::to_lower("provisioned " + sim::package_name(full_name))] = "provisioned";
  }
  add_network(machine, state);
  return state;
}

// A command as the record writes it; a script without the line that asks for UTF-8 output.
std::string command_text(const std::vector<std::string>& args) {
  if (!args.empty() && sim::iequals(args[0], "powershell")) {
    std::string script = args.back();
    if (script.starts_with(kUtf8OutputLine)) script.erase(0, kUtf8OutputLine.size());
    std::ranges::replace(script, '\n', ' ');
    return "powershell " + script;
  }
  return fmt::format("{}", fmt::join(args, " "));
}

bool command_matches(const std::string& expected, const std::string& actual) {
  constexpr std::string_view kScript = "powershell ~ ";
  if (!expected.starts_with(kScript)) return expected == actual;
  return actual.starts_with("powershell ") &&
         actual.find(expected.substr(kScript.size())) != std::string::npos;
}

void expect_state(const State& stock, const State& actual, const Expectation& expected) {
  State wanted = stock;
  for (const auto& [subject, value] : expected.subjects) {
    if (value == "deleted") {
      wanted.erase(subject);
    } else {
      wanted[subject] = value;
    }
  }
  std::set<std::string> subjects;
  for (const auto& entry : wanted) subjects.insert(entry.first);
  for (const auto& entry : actual) subjects.insert(entry.first);
  for (const auto& subject : subjects) {
    const auto want = wanted.find(subject);
    const auto have = actual.find(subject);
    const std::string want_text = want == wanted.end() ? "deleted" : want->second;
    const std::string have_text = have == actual.end() ? "deleted" : have->second;
    const auto shown = expected.shown.find(subject);
    EXPECT_EQ(have_text, want_text)
        << (shown != expected.shown.end() ? shown->second : subject)
        << (expected.subjects.contains(subject) ? "" : " (not in the record: stock)");
  }
}

void expect_runs(const std::vector<std::string>& actual, const Expectation& expected) {
  const std::size_t n = std::max(actual.size(), expected.runs.size());
  for (std::size_t i = 0; i < n; ++i) {
    const std::string want = i < expected.runs.size() ? expected.runs[i] : "(nothing)";
    const std::string have = i < actual.size() ? actual[i] : "(nothing)";
    EXPECT_TRUE(command_matches(want, have))
        << "command " << i + 1 << "\n  record: " << want << "\n  ran:    " << have;
  }
}

class GoldenRecordTest : public test_support::EngineTest,
                         public ::testing::WithParamInterface<Record> {
 protected:
  // The commands started since the log held `from` entries.
  std::vector<std::string> commands_since(std::size_t from) {
    const auto log = machine_->command_log();
    std::vector<std::string> out;
    for (std::size_t i = from; i < log.size(); ++i) out.push_back(command_text(log[i].args));
    return out;
  }

  void run_direction(bool (*action)(Torvane&), const State& stock, const Expectation& expected,
                     const char* direction) {
    SCOPED_TRACE(direction);
    const std::size_t from = machine_->command_log().size();
    (void)action(*engine_);
    expect_runs(commands_since(from), expected);
    EXPECT_EQ(build_batch_lines(SystemAccess::pending_elevated()), expected.queued);
    machine_->set_prompt({sim::PromptAnswer::decline});
    (void)engine_->_flush_elevated_operations();
    expect_state(stock, state_of(*machine_), expected);
  }
};

TEST_P(GoldenRecordTest, ApplyAndRestoreChangeWhatTheRecordSaysAndNothingElse) {
  const Record& record = GetParam();
  machine_->set_admin(true);
  const SwitchRow& row = test_support::row_of(record.key);
  const State stock = state_of(*machine_);
  run_direction(row.applier, stock, record.apply, "apply");
  run_direction(row.restorer, stock, record.restore, "restore");
}

INSTANTIATE_TEST_SUITE_P(EveryTweak, GoldenRecordTest, ::testing::ValuesIn(records()),
                         [](const ::testing::TestParamInfo<Record>& info) {
                           return info.param.key;
                         });

TEST(GoldenRecords, EverySwitchOfEveryPageHasOneRecord) {
  std::set<std::string> rows;
  for (const auto page : {SwitchPage::quick, SwitchPage::full, SwitchPage::debloat}) {
    for (const auto& row : page_table(page)) rows.insert(std::string(row.key));
  }
  std::multiset<std::string> recorded;
  for (const auto& record : records()) recorded.insert(record.key);
  for (const auto& key : rows) EXPECT_EQ(recorded.count(key), 1u) << key;
  for (const auto& key : recorded) EXPECT_TRUE(rows.contains(key)) << key << " is no switch";
}

}  // namespace
}  // namespace optimizers
