/*
 * Exercises the simulated registry through two views of the same data. `registry()` applies the
 * access rules for the current user's rights, while `raw_registry()` goes around them and so shows
 * what is really stored. The tests cover value types and name matching, answers for missing
 * entries, access rules, and writes from several threads. The rights set by `set_admin()` belong
 * to the machine, so within a test they hold until the next call.
 */
#include <cctype>
#include <thread>

#include <gtest/gtest.h>

#include "sim_fixture.h"

namespace sim_test {
namespace {

using platform::Hive;
using platform::RegStatus;
using platform::RegValue;

constexpr const char* kKey = R"(Software\SimTest\Types)";

TEST_F(SimTest, RegistryKeepsEveryTypeAndIgnoresCaseOfNames) {
  auto& registry = machine_->registry();
  // The values sit at the edges: the largest 32-bit and 64-bit numbers, text outside ASCII, a list
  // with an empty string in the middle that must not end it early, and bytes including 0 and 255.
  // The empty name is the key's default value.
  const std::vector<std::pair<std::string, RegValue>> values = {
      {"Dword", RegValue::dword(4294967295u)},
      {"Qword", RegValue::qword(18446744073709551615ull)},
      {"Text", RegValue::sz("Grüße – 日本")},
      {"Expand", RegValue::expand_sz(R"(%TEMP%\x)")},
      {"Multi", RegValue::multi_sz({"a", "", "c"})},
      {"Binary", RegValue::binary({0, 1, 2, 255})},
      {"None", RegValue{platform::RegType::none, std::vector<std::uint8_t>{7}}},
      {"", RegValue::sz("default")},
  };
  for (const auto& [name, value] : values) {
    ASSERT_EQ(registry.write(Hive::current_user, kKey, name, value), RegStatus::ok) << name;
  }
  for (const auto& [name, value] : values) {
    std::string other_case = name;
    // `std::toupper` is undefined for negative values other than EOF, so each `char` goes through
    // `unsigned char` first.
    for (char& ch : other_case)
      ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // The key path is spelled in a different case too, so both the path and the value name must
    // match regardless of case.
    const auto read_back =
        registry.read(Hive::current_user, R"(SOFTWARE\simtest\TYPES)", other_case);
    EXPECT_EQ(read_back.status, RegStatus::ok) << name;
    EXPECT_EQ(read_back.value, value) << name;
  }

  // Overwriting with another case keeps the name as first written, and the value count.
  ASSERT_EQ(registry.write(Hive::current_user, kKey, "TEXT", RegValue::dword(1)), RegStatus::ok);
  const auto listed = registry.values(Hive::current_user, kKey);
  ASSERT_TRUE(listed.ok());
  EXPECT_EQ(listed.value.size(), values.size());
  // "Text" was the third value written and is still at index 2, so overwriting changes the type
  // and data in place. The count stays at 8 because "TEXT" is no new name.
  EXPECT_EQ(listed.value[2], (platform::NamedRegValue{"Text", RegValue::dword(1)}));

  ASSERT_EQ(
      registry.write(Hive::current_user, R"(software\SimTest\Second)", "x", RegValue::dword(0)),
      RegStatus::ok);
  // "Second" was created after "Types" but is listed first, so subkeys come back sorted and not in
  // order of creation. The parent keeps a single entry although its path was written in different
  // cases.
  EXPECT_EQ(registry.subkeys(Hive::current_user, R"(SOFTWARE\SIMTEST)").value,
            (std::vector<std::string>{"Second", "Types"}));
}

TEST_F(SimTest, MissingKeysAndValuesAnswerNotFound) {
  auto& registry = machine_->registry();
  ASSERT_EQ(registry.write(Hive::current_user, kKey, "Present", RegValue::dword(1)), RegStatus::ok);

  EXPECT_EQ(registry.read(Hive::current_user, kKey, "Absent").status, RegStatus::not_found);
  EXPECT_EQ(registry.read(Hive::current_user, R"(Software\Nope)", "x").status,
            RegStatus::not_found);
  // Deleting an absent value from an existing key counts as success, because the wanted state is
  // already there. A missing key is reported as `not_found`.
  EXPECT_EQ(registry.delete_value(Hive::current_user, kKey, "Absent"), RegStatus::ok);
  EXPECT_EQ(registry.delete_value(Hive::current_user, R"(Software\Nope)", "x"),
            RegStatus::not_found);
  // Unlike `write()`, this must not create the key. The raw lookup that follows shows that none
  // was left behind.
  EXPECT_EQ(
      registry.write_existing(Hive::current_user, R"(Software\Nope)", "x", RegValue::dword(1)),
      RegStatus::not_found);
  EXPECT_FALSE(machine_->raw_registry().subkeys(Hive::current_user, "Software\\Nope").ok());

  EXPECT_EQ(registry.delete_tree(Hive::current_user, R"(Software\SimTest)"), RegStatus::ok);
  EXPECT_EQ(registry.read(Hive::current_user, kKey, "Present").status, RegStatus::not_found);
  // The first call removed the whole branch including `kKey`, so repeating it finds nothing.
  // Unlike an absent value, an absent tree is an error.
  EXPECT_EQ(registry.delete_tree(Hive::current_user, R"(Software\SimTest)"), RegStatus::not_found);
}

// One write attempt: who makes it, where, and the status it should return. The expected read
// results are derived from these fields in the loop.
struct AccessCase {
  const char* name;
  bool admin;
  Hive hive;
  const char* path;
  RegStatus write;
};

TEST_F(SimTest, AccessRulesRefuseAStandardUserWhereWindowsDoes) {
  // All rows run on one machine, so their order matters. The refused HKLM write must come before
  // the administrator's write to the same path, or the raw read would find that value and
  // contradict the refusal. The PoliciesX row shows that rules match whole path parts: it shares
  // its first letters with the protected key but is a different key.
  const AccessCase cases[] = {
      {"user HKLM", false, Hive::local_machine, R"(SOFTWARE\SimTest)", RegStatus::access_denied},
      {"user HKCU", false, Hive::current_user, R"(Software\SimTest)", RegStatus::ok},
      {"user policies", false, Hive::current_user, R"(Software\Policies\Microsoft\Windows)",
       RegStatus::access_denied},
      {"user policies, other case", false, Hive::current_user, R"(SOFTWARE\POLICIES)",
       RegStatus::access_denied},
      {"user key that merely starts alike", false, Hive::current_user, R"(Software\PoliciesX)",
       RegStatus::ok},
      {"admin HKLM", true, Hive::local_machine, R"(SOFTWARE\SimTest)", RegStatus::ok},
      {"admin policies", true, Hive::current_user, R"(Software\Policies\X)", RegStatus::ok},
  };
  auto& registry = machine_->registry();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    machine_->set_admin(c.admin);
    EXPECT_EQ(registry.write(c.hive, c.path, "V", RegValue::dword(1)), c.write);
    // Reads past the access rules, so a refused write that still stored something would be caught.
    EXPECT_EQ(machine_->raw_registry().read(c.hive, c.path, "V").ok(), c.write == RegStatus::ok);
    // Reading HKLM works with either kind of rights. The current user's hive has no such key, so
    // there the answer is `not_found`, not a refusal.
    EXPECT_EQ(
        registry.read(c.hive, R"(SOFTWARE\Microsoft\Windows NT\CurrentVersion)", "CurrentBuild")
            .status,
        c.hive == Hive::local_machine ? RegStatus::ok : RegStatus::not_found);
  }

  // A standard user may read HKLM but not delete from it; a missing key stays not_found.
  machine_->set_admin(false);
  const std::string sysmain = R"(SYSTEM\CurrentControlSet\Services\SysMain)";
  EXPECT_TRUE(registry.read(Hive::local_machine, sysmain, "Start").ok());
  EXPECT_EQ(registry.delete_value(Hive::local_machine, sysmain, "Start"), RegStatus::access_denied);
  // The key and value exist, so this can only fail because of the rights; `write_existing()`
  // follows the same rule as `write()`.
  EXPECT_EQ(registry.write_existing(Hive::local_machine, sysmain, "Start", RegValue::dword(4)),
            RegStatus::access_denied);
  EXPECT_EQ(registry.delete_value(Hive::local_machine, R"(SOFTWARE\Nope)", "x"),
            RegStatus::not_found);
  // Deleting a tree that holds a protected key is refused as a whole.
  EXPECT_EQ(registry.delete_tree(Hive::current_user, "Software"), RegStatus::access_denied);
}

TEST_F(SimTest, AddedRuleMakesAUserKeyUnreadableAndUnwritable) {
  auto& registry = machine_->registry();
  const std::string key = R"(Software\Microsoft\GameBar)";
  // Must happen before the rule is added, since a standard user couldn't write the value
  // afterwards.
  ASSERT_EQ(registry.write(Hive::current_user, key, "AllowAutoGameMode", RegValue::dword(0)),
            RegStatus::ok);
  // The rule blocks reading and listing as well as writing, and it reaches keys below the given
  // one, as the `Sub` check shows.
  machine_->deny_user_writes(key);
  EXPECT_EQ(registry.read(Hive::current_user, key, "AllowAutoGameMode").status,
            RegStatus::access_denied);
  EXPECT_EQ(registry.values(Hive::current_user, key).status, RegStatus::access_denied);
  EXPECT_EQ(registry.write(Hive::current_user, key + R"(\Sub)", "x", RegValue::dword(1)),
            RegStatus::access_denied);
  // The value is still stored; the rule only hides it from the checked view.
  EXPECT_TRUE(machine_->raw_registry().read(Hive::current_user, key, "AllowAutoGameMode").ok());
}

TEST_F(SimTest, ConcurrentWritersAndCommandsLoseNothing) {
  constexpr int kThreads = 8;
  constexpr int kWrites = 100;
  // The threads write to HKLM, which a standard user may not do.
  machine_->set_admin(true);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // `t` is captured by value because the loop changes it while the threads run. The rest may be
    // captured by reference, since the threads are joined before the test ends.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kWrites; ++i) {
        // Joining thread and counter, as in "3_42", makes each name unique, so a lost write shows
        // up as a missing value in the total.
        const std::string name = std::to_string(t) + "_" + std::to_string(i);
        (void)machine_->registry().write(Hive::local_machine, R"(SOFTWARE\SimTest)", name,
                                         RegValue::dword(static_cast<std::uint32_t>(i)));
        // True for i = 0, 10, ... 90, so each thread runs 10 commands between its writes.
        if (i % 10 == 0)
          (void)machine_->processes().run({"sc", "query", "SysMain"}, std::chrono::seconds(5));
      }
    });
  }
  // The totals may only be read after all threads have finished: 8 * 100 = 800 values and 800 / 10
  // = 80 commands.
  for (auto& thread : threads) thread.join();
  const auto values = machine_->registry().values(Hive::local_machine, R"(SOFTWARE\SimTest)");
  EXPECT_EQ(values.value.size(), static_cast<std::size_t>(kThreads * kWrites));
  EXPECT_EQ(machine_->command_history().size(), static_cast<std::size_t>(kThreads * kWrites / 10));
}

}  // namespace
}  // namespace sim_test
