/*
 * Checks what a simulated machine keeps when it is saved to a JSON file and loaded again, and what
 * it starts with when there is nothing usable to load. The fixture's `reload()` reads the path
 * that either `save()` or `write_state()` has filled, so one of them must run first unless the
 * missing file is the point. The remaining tests pin down the contents of a fresh PC and how the
 * host's locale variables choose a language id.
 */
#include <fstream>

#include <gtest/gtest.h>

#include "platform/sim/state/settings.h"
#include "sim_fixture.h"

namespace sim_test {
namespace {

using platform::Hive;
using platform::RegValue;

class StateTest : public SimTest {
 protected:
  std::filesystem::path state_file() const { return sandbox_.path() / "state" / "machine.json"; }

  // Builds a second machine over the same sandbox while `machine_` lives on, so the two can be
  // compared.
  std::unique_ptr<sim::Machine> reload() {
    return sim::Machine::load({.sandbox = sandbox_.path()}, state_file());
  }

  // Creates the folder first because `std::ofstream` doesn't. The stream is a temporary and closes
  // at the end of its statement, so the text is written out before a following `reload()`. Each
  // call replaces the earlier content.
  void write_state(const std::string& text) {
    std::filesystem::create_directories(state_file().parent_path());
    std::ofstream(state_file(), std::ios::binary) << text;
  }
};

TEST_F(StateTest, SavedMachineComesBackWithEverythingItHeld) {
  auto& raw = machine_->raw_registry();
  // Picks values that a text format could easily damage: a number above the signed 64-bit maximum,
  // an empty value name, non-ASCII text, a list ending in an empty string, and the bytes 0 and
  // 255.
  const std::vector<std::tuple<Hive, std::string, std::string, RegValue>> values = {
      {Hive::local_machine, R"(SOFTWARE\SimTest)", "Dword", RegValue::dword(4294967295u)},
      {Hive::local_machine, R"(SOFTWARE\SimTest\Deeper)", "", RegValue::qword(1ull << 63)},
      {Hive::current_user, R"(Software\SimTest)", "Text", RegValue::sz("Grüße – 日本")},
      {Hive::current_user, R"(Software\SimTest)", "Multi", RegValue::multi_sz({"a", ""})},
      {Hive::current_user, R"(Software\SimTest)", "Bytes", RegValue::binary({0, 255})},
      {Hive::users, R"(S-1-5-18\x)", "E", RegValue::expand_sz("%TEMP%")},
  };
  // Writes through the raw registry because the user is still a standard one here and the checked
  // view would refuse HKLM.
  for (const auto& [hive, path, name, value] : values) {
    ASSERT_EQ(raw.write(hive, path, name, value), platform::RegStatus::ok);
  }
  // Moves the machine away from its starting state, so a load that quietly fell back to a fresh
  // machine would fail the checks below.
  machine_->set_service_running("SysMain", false);
  machine_->set_service_running("Fax", true);
  machine_->set_restore_points({{"Before", "MODIFY_SETTINGS", machine_->clock().wall_now()}});
  machine_->set_system_restore_enabled(false);
  machine_->set_version({10, 0, 19045});
  machine_->deny_user_writes(R"(Software\Denied)");
  machine_->set_admin(true);
  ASSERT_TRUE(machine_->save(state_file()));
  // No file with the extra ".tmp" suffix may remain beside the state once saving has succeeded.
  EXPECT_FALSE(std::filesystem::exists(state_file().string() + ".tmp"));

  const auto loaded = reload();
  for (const auto& [hive, path, name, value] : values) {
    EXPECT_EQ(loaded->raw_registry().read(hive, path, name).value, value) << path << "\\" << name;
  }
  // A fresh PC has "23H2" here. "22H2" belongs to build 19045, so `set_version()` also updated the
  // registry, and that change survived the save.
  EXPECT_EQ(loaded->raw_registry()
                .read(Hive::local_machine, R"(SOFTWARE\Microsoft\Windows NT\CurrentVersion)",
                      "DisplayVersion")
                .value,
            RegValue::sz("22H2"));
  EXPECT_FALSE(loaded->service_running("SysMain"));
  // Set as "Fax" and asked for as "fax": service names ignore case.
  EXPECT_TRUE(loaded->service_running("fax"));
  EXPECT_TRUE(loaded->service_running("WSearch"));
  EXPECT_EQ(loaded->restore_points(), machine_->restore_points());
  EXPECT_FALSE(loaded->system_restore_enabled());
  EXPECT_EQ(loaded->system().windows_version(), (platform::VersionNumbers{10, 0, 19045}));
  EXPECT_TRUE(loaded->is_admin());
  // The saved machine had an administrator, so the rights are lowered first to test the restored
  // rule against a standard user.
  loaded->set_admin(false);
  EXPECT_EQ(
      loaded->registry().write(Hive::current_user, R"(Software\Denied)", "x", RegValue::dword(1)),
      platform::RegStatus::access_denied);
}

TEST_F(StateTest, MissingOrBrokenStateGivesAFreshMachine) {
  // Checks properties that the broken texts below try to change, such as the rights, the version
  // and the SysMain service, so any half-applied field shows up.
  const auto expect_fresh = [](sim::Machine& m) {
    EXPECT_TRUE(m.service_running("SysMain"));
    EXPECT_FALSE(m.is_admin());
    EXPECT_EQ(m.system().windows_version(), (platform::VersionNumbers{10, 0, 22631}));
    EXPECT_EQ(
        m.raw_registry()
            .read(Hive::local_machine, R"(SYSTEM\CurrentControlSet\Services\SysMain)", "Start")
            .value,
        RegValue::dword(2));
  };
  {
    // Has to run before the loop, because `write_state()` creates the file that must be missing
    // here.
    SCOPED_TRACE("missing");
    expect_fresh(*reload());
  }
  // Covers malformed text, valid JSON that isn't an object, an empty file, and an object whose
  // fields have the wrong types. In the last one, SysMain must keep running although the text says
  // false.
  for (const char* text : {"{not json", "[1, 2]", "",
                           R"({"admin": "yes", "registry": 5, "version": {"major": "ten"},
                               "running_services": {"SysMain": false}, "system_restore": []})"}) {
    SCOPED_TRACE(text);
    write_state(text);
    expect_fresh(*reload());
  }
}

TEST(FreshMachine, IsAWindows11GamingPcWithStockServices) {
  test_support::Sandbox sandbox;
  const auto machine = sim::Machine::fresh({.sandbox = sandbox.path()});
  auto& registry = machine->raw_registry();
  const std::string version_key = R"(SOFTWARE\Microsoft\Windows NT\CurrentVersion)";
  EXPECT_EQ(registry.read(Hive::local_machine, version_key, "CurrentBuild").value,
            RegValue::sz("22631"));
  EXPECT_EQ(registry.read(Hive::local_machine, version_key, "DisplayVersion").value,
            RegValue::sz("23H2"));
  EXPECT_FALSE(machine->is_admin());
  EXPECT_TRUE(machine->system_restore_enabled());
  EXPECT_TRUE(machine->restore_points().empty());
  EXPECT_NE(machine->virtual_clock(), nullptr);

  // An empty `delayed` means that the value doesn't exist at all, which differs from a stored 0.
  const struct {
    const char* name;
    std::uint32_t start;
    std::optional<std::uint32_t> delayed;
  } services[] = {
      {"SysMain", 2, std::nullopt},
      {"WSearch", 2, 1},
      {"DiagTrack", 2, std::nullopt},
      {"dmwappushservice", 3, std::nullopt},
      {"MapsBroker", 2, 1},
      {"RemoteRegistry", 4, std::nullopt},
      {"XblGameSave", 3, std::nullopt},
      {"Fax", 3, std::nullopt},
  };
  for (const auto& s : services) {
    const std::string key = std::string(R"(SYSTEM\CurrentControlSet\Services\)") + s.name;
    EXPECT_EQ(registry.read(Hive::local_machine, key, "Start").value, RegValue::dword(s.start))
        << s.name;
    const auto delayed = registry.read(Hive::local_machine, key, "DelayedAutostart");
    // Turns a failed read into an empty optional, so an absent value and a stored number go
    // through one comparison.
    EXPECT_EQ(delayed.ok() ? delayed.value.as<std::uint32_t>() : std::nullopt, s.delayed) << s.name;
  }
  test_support::Sandbox other;
  // Constructing a machine directly gives an empty registry without even a SYSTEM key; the stock
  // contents come from `fresh()`. It gets its own sandbox to stay apart from the first machine.
  EXPECT_EQ(sim::Machine({.sandbox = other.path(), .admin = true})
                .raw_registry()
                .subkeys(Hive::local_machine, "SYSTEM")
                .status,
            platform::RegStatus::not_found);
}

}  // namespace
}  // namespace sim_test

namespace sim {
namespace {

TEST(HostUiLanguage, FollowsTheFirstLocaleVariableThatIsSet) {
  struct Case {
    const char* lc_all;
    const char* lang;
    std::uint16_t langid;
  };
  // An empty variable counts as not set, so LANG decides in most rows. In the ja_JP row both are
  // set and LC_ALL wins, giving 0x0411 and not the German 0x0407. A locale without a language, or
  // none at all, falls back to 0x0409. The encoding suffix may be left out.
  const Case cases[] = {
      {"", "de_DE.UTF-8", 0x0407}, {"", "es_ES", 0x0C0A}, {"ja_JP.UTF-8", "de_DE", 0x0411},
      {"", "C.UTF-8", 0x0409},     {"", "", 0x0409},      {"", "zh_CN.UTF-8", 0x0804},
  };
  for (const auto& c : cases) {
    setenv("LC_ALL", c.lc_all, 1);
    // Removed so that a value from the environment the tests run in can't influence the result.
    unsetenv("LC_MESSAGES");
    setenv("LANG", c.lang, 1);
    EXPECT_EQ(host_ui_language(), c.langid) << c.lc_all << " / " << c.lang;
  }
  unsetenv("LC_ALL");
}

}  // namespace
}  // namespace sim
