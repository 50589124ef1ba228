// The service start-type probes, the service-list helpers and the Debloat service tweaks'
// rules for what is queued.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "test_support/engine_fixture.h"

namespace optimizers {
namespace {

using platform::Hive;
using platform::RegValue;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr const char* kServices = R"(SYSTEM\CurrentControlSet\Services\)";

class ServiceTweaksTest : public test_support::EngineTest {
 protected:
  void set_start(const std::string& service, std::optional<RegValue> start) {
    auto& raw = machine_->raw_registry();
    if (start) {
      ASSERT_EQ(raw.write(Hive::local_machine, kServices + service, "Start", *start),
                platform::RegStatus::ok);
    } else {
      (void)raw.delete_tree(Hive::local_machine, kServices + service);
    }
  }
};

TEST_F(ServiceTweaksTest, ManualStartCountsAsDisabledButNotAsStrictlyDisabled) {
  struct Case {
    std::optional<RegValue> start;
    bool disabled;
    bool strictly;
  };
  const Case cases[] = {{RegValue::dword(2), false, false},
                        {RegValue::dword(3), true, false},
                        {RegValue::dword(4), true, true},
                        {RegValue::sz("4"), false, false},
                        {std::nullopt, false, false}};
  for (const auto& c : cases) {
    set_start("Spooler", c.start);
    SCOPED_TRACE(c.start ? c.start->as<std::uint32_t>().value_or(99) : 0);
    EXPECT_EQ(engine_->_is_service_disabled("Spooler"), c.disabled);
    EXPECT_EQ(engine_->_is_service_strictly_disabled("Spooler"), c.strictly);
    EXPECT_EQ(engine_->_is_print_spooler_disabled(), c.strictly);
  }
}

TEST_F(ServiceTweaksTest, ServiceListsQueueRefusalsAndCountEveryService) {
  machine_->set_admin(true);
  EXPECT_FALSE(engine_->_disable_services_list({}, "none"));
  EXPECT_FALSE(engine_->_enable_services_list({}, "none"));
  EXPECT_THAT(SystemAccess::pending_elevated().cmds, IsEmpty());
  EXPECT_TRUE(engine_->_disable_services_list({"NoSuchService", "Fax"}, "test"));
  EXPECT_THAT(SystemAccess::pending_elevated().cmds,
              ElementsAre("sc stop NoSuchService & sc config NoSuchService start= disabled"));
  EXPECT_EQ(read(Hive::local_machine, std::string(kServices) + "Fax", "Start"), RegValue::dword(4));
  EXPECT_TRUE(engine_->_enable_services_list({"Fax"}, "test"));
  EXPECT_EQ(read(Hive::local_machine, std::string(kServices) + "Fax", "Start"), RegValue::dword(2));
  EXPECT_TRUE(machine_->service_running("Fax"));
}

TEST_F(ServiceTweaksTest, StandardUserQueuesTheDebloatRestorersToo) {
  ASSERT_EQ(machine_->raw_registry().write(Hive::local_machine, std::string(kServices) + "Spooler",
                                           "Start", RegValue::dword(4)),
            platform::RegStatus::ok);
  EXPECT_TRUE(engine_->_restore_print_spooler());
  EXPECT_TRUE(engine_->_restore_remote_services());
  EXPECT_TRUE(engine_->_restore_windows_search());
  EXPECT_THAT(SystemAccess::pending_elevated().cmds,
              ElementsAre("sc config Spooler start= auto & sc start Spooler",
                          "sc config RemoteRegistry start= demand",
                          "sc config WSearch start= auto & sc start WSearch"));
  EXPECT_TRUE(engine_->_flush_elevated_operations());
  EXPECT_FALSE(engine_->_is_print_spooler_disabled());
  EXPECT_TRUE(machine_->service_running("Spooler"));
  EXPECT_EQ(read(Hive::local_machine, std::string(kServices) + "RemoteRegistry", "Start"),
            RegValue::dword(3));
}

TEST_F(ServiceTweaksTest, RemoteProbeNeedsRemoteDesktopAndAssistanceOff) {
  const std::string key = R"(System\CurrentControlSet\Control\Terminal Server)";
  EXPECT_FALSE(engine_->_check_remote_disabled()) << "stock Windows allows Remote Assistance";
  ASSERT_EQ(machine_->raw_registry().write(Hive::local_machine,
                                           R"(System\CurrentControlSet\Control\Remote Assistance)",
                                           "fAllowToGetHelp", RegValue::dword(0)),
            platform::RegStatus::ok);
  EXPECT_TRUE(engine_->_check_remote_disabled());
  ASSERT_EQ(machine_->raw_registry().delete_tree(Hive::local_machine, key),
            platform::RegStatus::ok);
  EXPECT_FALSE(engine_->_check_remote_disabled());
}

TEST_F(ServiceTweaksTest, RestoringRemoteServicesNeverOpensRemoteDesktop) {
  machine_->set_admin(true);
  EXPECT_TRUE(engine_->_disable_remote_services());
  EXPECT_TRUE(engine_->_restore_remote_services());
  EXPECT_EQ(read(Hive::local_machine, R"(System\CurrentControlSet\Control\Terminal Server)",
                 "fDenyTSConnections"),
            RegValue::dword(1));
  EXPECT_FALSE(engine_->_check_remote_disabled());
}

}  // namespace
}  // namespace optimizers
