// The Full Optimize system tweaks: markers that wait for the elevated batch, the task state in
// every display language, the Windows 10 variants and the service-host threshold.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/sim/state/boot_settings.h"
#include "platform/sim/state/scheduled_tasks.h"
#include "test_support/display_languages.h"
#include "test_support/engine_fixture.h"

namespace optimizers {
namespace {

using platform::Hive;
using platform::RegValue;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kMarkers = R"(SOFTWARE\Torvane)";
constexpr const char* kMemory =
    R"(SYSTEM\CurrentControlSet\Control\Session Manager\Memory Management)";
constexpr const char* kFileSystem = R"(SYSTEM\CurrentControlSet\Control\FileSystem)";
constexpr platform::VersionNumbers kWindows10{10, 0, 19045};

class FullSystemTweaksTest : public test_support::EngineTest {
 protected:
  // Rebuilds the engine for another Windows version and memory size.
  void become(platform::VersionNumbers version, std::uint64_t memory_gib = 16) {
    machine_->set_version(version);
    machine_->set_physical_memory(memory_gib << 30);
    version_ = std::make_unique<utils::WindowsVersion>(machine_->system());
    engine_ = std::make_unique<Torvane>(*machine_, *version_);
  }
  OptionsRecord full_record_with(std::initializer_list<std::pair<const char*, bool>> changes) {
    OptionsRecord record;
    record.values = engine_->get_full_optimize_states();
    for (const auto& [key, wanted] : changes) record.values[key] = wanted;
    return record;
  }
};

TEST_F(FullSystemTweaksTest, MarkersReadAppliedOnlyOnceTheElevatedBatchHasRun) {
  for (const auto answer : {sim::PromptAnswer::decline, sim::PromptAnswer::accept}) {
    const bool accepted = answer == sim::PromptAnswer::accept;
    SCOPED_TRACE(accepted ? "accepted" : "declined");
    machine_->set_prompt({answer});
    const auto result = engine_->full_optimize_bidirectional(
        full_record_with({{"system_bcd_tweaks", true}, {"system_autologgers", true}}));
    EXPECT_THAT(result.applied, Contains("Optimizing BCD boot settings..."));
    EXPECT_THAT(result.applied, Contains("Disabling diagnostic autologgers..."));
    EXPECT_EQ(result.success, accepted);
    EXPECT_EQ(engine_->_is_bcd_tweaks_optimized(), accepted);
    EXPECT_EQ(engine_->_is_autologgers_disabled(), accepted);
    EXPECT_EQ(read(Hive::local_machine, std::string(sim::kBootEntryKey), "disabledynamictick"),
              accepted ? std::optional(RegValue::sz("Yes")) : std::nullopt);
  }
}

TEST_F(FullSystemTweaksTest, MarkersOfABatchThatOutlivesTheWaitLandOnceItHasRun) {
  for (const auto answer : {sim::PromptAnswer::accept, sim::PromptAnswer::decline}) {
    const bool accepted = answer == sim::PromptAnswer::accept;
    SCOPED_TRACE(accepted ? "accepted" : "declined");
    if (!accepted) SetUp();
    // The prompt is answered after 61 s, past the 60 s the run waits.
    machine_->set_prompt({answer, std::chrono::seconds(61)});
    const auto result = engine_->full_optimize_bidirectional(
        full_record_with({{"system_bcd_tweaks", true}, {"system_autologgers", true}}));
    EXPECT_FALSE(result.success);
    EXPECT_EQ(read(Hive::local_machine, std::string(sim::kBootEntryKey), "disabledynamictick"),
              accepted ? std::optional(RegValue::sz("Yes")) : std::nullopt);
    const auto states = engine_->get_full_optimize_states();
    EXPECT_EQ(states.at("system_bcd_tweaks"), accepted);
    EXPECT_EQ(states.at("system_autologgers"), accepted);
    const auto temp = machine_->files().list_directory(R"(C:\Users\gamer\AppData\Local\Temp)");
    ASSERT_TRUE(temp);
    const auto batches = std::ranges::count_if(
        *temp, [](const platform::DirEntry& e) { return e.name.starts_with("trv_elev_"); });
    EXPECT_EQ(batches, accepted ? 0 : 2) << "a batch that never ran stays, with its end signal";
  }
}

TEST_F(FullSystemTweaksTest, AutologgerStateIsTheMarkerBecauseUsersCannotReadTheKeys) {
  const std::string key = R"(SYSTEM\CurrentControlSet\Control\WMI\Autologger\DiagLog)";
  EXPECT_FALSE(utils::read_registry(machine_->registry(), Hive::local_machine, key, "Start"));
  machine_->set_admin(true);
  EXPECT_EQ(utils::read_registry(machine_->registry(), Hive::local_machine, key, "Start"),
            RegValue::dword(1));
  ASSERT_TRUE(engine_->_disable_autologgers());
  EXPECT_EQ(read(Hive::local_machine, key, "Start"), RegValue::dword(0));
  EXPECT_EQ(read(Hive::current_user, kMarkers, "AutologgersDisabled"), RegValue::dword(1))
      << "written at once when nothing was queued";
}

TEST_F(FullSystemTweaksTest, TaskStateIsReadFromTheTaskXmlInEveryDisplayLanguage) {
  machine_->set_admin(true);
  for (const auto language : test_support::kDisplayLanguages) {
    SCOPED_TRACE(language.name);
    machine_->set_ui_language(language.id);
    EXPECT_FALSE(engine_->_is_scheduled_tasks_disabled()) << "enabled, its trigger too";
    ASSERT_TRUE(engine_->_disable_scheduled_tasks());
    const auto fallbacks = machine_->language_fallbacks();
    EXPECT_TRUE(engine_->_is_scheduled_tasks_disabled());
    EXPECT_EQ(machine_->language_fallbacks(), fallbacks) << "the query printed no English word";
    ASSERT_TRUE(engine_->_restore_scheduled_tasks());
    EXPECT_FALSE(engine_->_is_scheduled_tasks_disabled());
  }
}

TEST_F(FullSystemTweaksTest, TaskStateThatCannotBeReadIsNotInForce) {
  ASSERT_EQ(machine_->raw_registry().delete_tree(
                Hive::local_machine,
                std::string(sim::kTaskTreeKey) +
                    R"(\Microsoft\Windows\Customer Experience Improvement Program\Consolidator)"),
            platform::RegStatus::ok);
  machine_->set_ui_language(0x0407);
  EXPECT_FALSE(engine_->_is_scheduled_tasks_disabled()) << "schtasks reports the task missing";
}

TEST_F(FullSystemTweaksTest, BootSettingsAreNeverAppliedOnWindows10ButAMarkerIsRestored) {
  become(kWindows10);
  machine_->set_admin(true);
  EXPECT_FALSE(engine_->_optimize_bcd_tweaks());
  EXPECT_FALSE(read(Hive::current_user, kMarkers, "BcdTweaksApplied"));
  EXPECT_FALSE(read(Hive::local_machine, std::string(sim::kBootEntryKey), "disabledynamictick"));

  const auto skipped =
      engine_->full_optimize_bidirectional(full_record_with({{"system_bcd_tweaks", true}}));
  EXPECT_THAT(skipped.applied, Not(Contains("Optimizing BCD boot settings...")));
  EXPECT_THAT(skipped.errors, Not(Contains("Optimizing BCD boot settings...")));

  ASSERT_EQ(machine_->raw_registry().write(Hive::current_user, kMarkers, "BcdTweaksApplied",
                                           RegValue::dword(1)),
            platform::RegStatus::ok);
  const auto restored =
      engine_->full_optimize_bidirectional(full_record_with({{"system_bcd_tweaks", false}}));
  EXPECT_THAT(restored.applied, ElementsAre("Restoring BCD boot defaults..."));
  EXPECT_FALSE(engine_->_is_bcd_tweaks_optimized());
}

TEST_F(FullSystemTweaksTest, PagingExecutiveIsSkippedOnlyOnWindows10WithAtMost8GiB) {
  machine_->set_admin(true);
  struct Case {
    platform::VersionNumbers version;
    std::uint64_t memory_gib;
    std::uint32_t paging_executive;
  };
  const Case cases[] = {{kWindows10, 8, 0}, {kWindows10, 16, 1}, {sim::kWindows11_23H2, 8, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version.build * 100 + c.memory_gib);
    become(c.version, c.memory_gib);
    ASSERT_TRUE(engine_->_restore_priority_boost());
    EXPECT_TRUE(engine_->_optimize_priority_boost());
    EXPECT_TRUE(engine_->_is_priority_boost_optimized());
    EXPECT_EQ(read(Hive::local_machine, kMemory, "DisablePagingExecutive"),
              RegValue::dword(c.paging_executive));
  }
}

TEST_F(FullSystemTweaksTest, PagingFileEncryptionIsLeftAloneOnWindows10) {
  become(kWindows10);
  EXPECT_TRUE(engine_->_optimize_ntfs_advanced());
  EXPECT_EQ(SystemAccess::pending_elevated().cmds,
            std::vector<std::string>{"fsutil behavior set disable8dot3 1"});
  EXPECT_TRUE(engine_->_flush_elevated_operations());
  EXPECT_TRUE(engine_->_is_ntfs_advanced_optimized());
  machine_->set_admin(true);
  EXPECT_TRUE(engine_->_restore_ntfs_advanced());
  EXPECT_EQ(read(Hive::local_machine, kFileSystem, "NtfsEncryptPagingFile"), RegValue::dword(0));
  EXPECT_EQ(read(Hive::local_machine, kFileSystem, "NtfsDisable8dot3NameCreation"),
            RegValue::dword(0));
}

TEST_F(FullSystemTweaksTest, ServiceHostThresholdInForceOnlyAboveTheStockDefault) {
  machine_->set_admin(true);
  const auto threshold = [&] {
    return read(Hive::local_machine, R"(SYSTEM\CurrentControlSet\Control)",
                "SvcHostSplitThresholdInKB");
  };
  EXPECT_EQ(threshold(), RegValue::dword(3670016));
  EXPECT_FALSE(engine_->_is_svchost_split_optimized());
  become(sim::kWindows11_23H2, 2);
  EXPECT_TRUE(engine_->_optimize_svchost_split());
  EXPECT_EQ(threshold(), RegValue::dword(2097152));
  EXPECT_FALSE(engine_->_is_svchost_split_optimized()) << "less memory than the default";
  become(sim::kWindows11_23H2, 32);
  EXPECT_TRUE(engine_->_optimize_svchost_split());
  EXPECT_EQ(threshold(), RegValue::dword(33554432));
  EXPECT_TRUE(engine_->_is_svchost_split_optimized());
}

}  // namespace
}  // namespace optimizers
