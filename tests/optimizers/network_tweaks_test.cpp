// The network tweaks and the gaming-DNS switch on the simulated PC: every switch both ways, as
// administrator and as a standard user, and the rules of the probes that read command output.
#include <functional>

#include <gtest/gtest.h>

#include "optimizers/network_scripts.h"
#include "optimizers/switch_case.h"
#include "test_support/display_languages.h"
#include "test_support/log_capture.h"

namespace optimizers {
namespace {

using platform::Hive;
using platform::RegValue;
using sim::AdapterProperty;
using sim::NetworkAdapter;
using test_support::SwitchCase;

constexpr const char* kTcpip = R"(SYSTEM\CurrentControlSet\Services\Tcpip\Parameters)";
constexpr const char* kInterfaces =
    R"(SYSTEM\CurrentControlSet\Services\Tcpip\Parameters\Interfaces)";
constexpr const char* kEthernetGuid = "{6D1C42A7-91E3-4B20-9C5A-2F8E1D3B7A40}";

class NetworkSwitchTest : public test_support::SwitchCaseTest {};

TEST_P(NetworkSwitchTest, AppliesAndRestoresAsAdministrator) {
  applies_and_restores_as_administrator();
}

TEST_P(NetworkSwitchTest, StandardUserQueuesUntilOnePromptIsAccepted) {
  standard_user_queues_until_one_prompt();
}

// The fresh PC has four adapters, so four TCP/IP and four NetBIOS interface keys; Ethernet
// and the Hyper-V switch are up.
INSTANTIATE_TEST_SUITE_P(
    Network, NetworkSwitchTest,
    ::testing::Values(
        SwitchCase{"quick_nagle",
                   false,
                   true,
                   14,
                   {R"(Tcpip\Parameters" /v "TCPNoDelay" /t REG_DWORD /d 1)",
                    std::string(kEthernetGuid) + R"(" /v "TcpDelAckTicks" /t REG_DWORD /d 0)"}},
        SwitchCase{"quick_tcp", false, true, 4, {R"(/v "MaxUserPort" /t REG_DWORD /d 65534)"}},
        SwitchCase{"quick_network_throttling",
                   false,
                   true,
                   1,
                   {R"(/v "NetworkThrottlingIndex" /t REG_DWORD /d 4294967295)"}},
        SwitchCase{"network_autotuning",
                   false,
                   true,
                   1,
                   {"netsh int tcp set global autotuninglevel=disabled"}},
        SwitchCase{"network_dns_gaming",
                   false,
                   true,
                   5,
                   {R"(netsh interface ip set dns name="Ethernet" static 1.1.1.1)",
                    R"(netsh interface ip add dns name="Ethernet" 1.0.0.1 index=2)",
                    R"x(netsh interface ip set dns name="vEthernet (WSL)" static 1.1.1.1)x",
                    "ipconfig /flushdns"}},
        SwitchCase{"network_nic_optimize", false, true, 1, {"powershell -ExecutionPolicy Bypass"}},
        SwitchCase{"network_qos_gaming",
                   false,
                   true,
                   5,
                   {R"(/v "NonBestEffortLimit" /t REG_DWORD /d 0)",
                    R"(/v "Scheduling Category" /t REG_SZ /d ^"High^")"}},
        SwitchCase{"network_tcp_advanced",
                   true,
                   true,
                   5,
                   {"netsh int tcp set global timestamps=disabled",
                    "netsh int tcp set supplemental template=Internet congestionprovider=ctcp",
                    "netsh int tcp set global rss=enabled"},
                   true},
        SwitchCase{"network_lso", false, true, 1, {"powershell -ExecutionPolicy Bypass"}},
        SwitchCase{
            "network_llmnr_netbios",
            false,
            true,
            5,
            {R"(/v "EnableMulticast" /t REG_DWORD /d 0)",
             R"(Tcpip_{6D1C42A7-91E3-4B20-9C5A-2F8E1D3B7A40}" /v "NetbiosOptions" /t REG_DWORD /d 2)"}},
        SwitchCase{
            "system_mmcss", false, true, 1, {R"(/v "SystemResponsiveness" /t REG_DWORD /d 0)"}}),
    test_support::case_name);

class NetworkTweaksTest : public test_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    machine_->set_admin(true);
  }

  void change_adapters(const std::function<void(std::vector<NetworkAdapter>&)>& change) {
    auto adapters = machine_->network_state().adapters();
    change(adapters);
    machine_->network_state().set_adapters(adapters);
  }

  void set_ethernet(std::vector<AdapterProperty> properties) {
    change_adapters([&](auto& adapters) { adapters[0].properties = std::move(properties); });
  }

  void write(Hive hive, const std::string& path, const std::string& name, RegValue value) {
    ASSERT_EQ(machine_->raw_registry().write(hive, path, name, value), platform::RegStatus::ok);
  }
};

std::vector<AdapterProperty> properties(std::vector<std::string> values) {
  const std::array<const char*, 7> keywords = {"*EEE",
                                               "*FlowControl",
                                               "*InterruptModeration",
                                               "PowerSavingMode",
                                               "EnableGreenEthernet",
                                               "AdvancedEEE",
                                               "GigaLite"};
  std::vector<AdapterProperty> out;
  for (std::size_t i = 0; i < values.size(); ++i) out.push_back({keywords[i], values[i]});
  return out;
}

TEST_F(NetworkTweaksTest, AdapterPropertyProbeCountsDisabledAgainstEnabled) {
  struct Row {
    const char* name;
    std::function<void(std::vector<NetworkAdapter>&)> change;
    bool on;
  };
  const std::vector<Row> rows = {
      {"three of seven zero is half rounded down",
       [](auto& a) {
         a[0].properties = properties({"0", "0", "0", "1", "1", "1", "1"});
       },
       true},
      {"two of seven zero",
       [](auto& a) {
         a[0].properties = properties({"0", "0", "1", "1", "3", "1", "1"});
       },
       false},
      {"braced zeros are zeros",
       [](auto& a) {
         a[0].properties = properties({"{0}", "{0}", "{0}", "{0}", "1"});
       },
       true},
      {"a down adapter is read too",
       [](auto& a) {
         a[0].properties = properties({"0", "0", "0", "0", "0", "0", "0"});
         a[1].properties = properties({"1", "1", "1", "1", "1", "1", "1"});
       },
       true},
      {"adapters without the properties", [](auto& a) { a[0].properties.clear(); }, true},
      {"only virtual adapters", [](auto& a) { a = {a[2]}; }, true},
      {"no adapter at all", [](auto& a) { a.clear(); }, true},
  };
  const auto stock = machine_->network_state().adapters();
  for (const auto& row : rows) {
    machine_->network_state().set_adapters(stock);
    change_adapters(row.change);
    EXPECT_EQ(engine_->_is_nic_optimized(), row.on) << row.name;
  }
}

TEST_F(NetworkTweaksTest, LsoProbeNeedsAZeroAndNoOne) {
  struct Row {
    const char* name;
    std::function<void(std::vector<NetworkAdapter>&)> change;
    bool on;
  };
  const auto lso = [](const char* v4, const char* v6) {
    return std::vector<AdapterProperty>{{"*LsoV2IPv4", v4}, {"*LsoV2IPv6", v6}};
  };
  const std::vector<Row> rows = {
      {"both zero while the Hyper-V switch reads one",
       [&](auto& a) { a[0].properties = lso("0", "0"); }, true},
      {"braced zero", [&](auto& a) { a[0].properties = lso("{0}", "{0}"); }, true},
      {"one enabled", [&](auto& a) { a[0].properties = lso("0", "1"); }, false},
      {"a second physical adapter enabled",
       [&](auto& a) {
         a[0].properties = lso("0", "0");
         a[1].properties = lso("{1}", "0");
       },
       false},
      {"values that are neither", [&](auto& a) { a[0].properties = lso("2", "2"); }, false},
      {"only virtual adapters", [](auto& a) { a = {a[2]}; }, true},
  };
  const auto stock = machine_->network_state().adapters();
  for (const auto& row : rows) {
    machine_->network_state().set_adapters(stock);
    change_adapters(row.change);
    EXPECT_EQ(engine_->_is_lso_disabled(), row.on) << row.name;
  }
}

TEST_F(NetworkTweaksTest, PowerShellProbesReadTheSameInEveryDisplayLanguage) {
  const std::vector<std::string> keys = {"network_nic_optimize", "network_lso",
                                         "network_tcp_advanced", "network_dns_gaming"};
  for (const auto language : test_support::kDisplayLanguages) {
    SCOPED_TRACE(language.name);
    machine_->set_ui_language(language.id);
    for (const auto& key : keys) {
      const SwitchRow& row = test_support::row_of(key);
      ASSERT_TRUE(row.applier(*engine_)) << key;
      EXPECT_TRUE(row.probe(*engine_)) << key;
      ASSERT_TRUE(row.restorer(*engine_)) << key;
      EXPECT_FALSE(row.probe(*engine_)) << key;
    }
  }
}

TEST_F(NetworkTweaksTest, StandardUsersRefusedLsoChangeIsQueuedWhateverItsWording) {
  machine_->set_admin(false);
  for (const auto language : test_support::kDisplayLanguages) {
    SCOPED_TRACE(language.name);
    machine_->set_ui_language(language.id);
    EXPECT_TRUE(engine_->_disable_lso());
    EXPECT_EQ(SystemAccess::pending_elevated().scripts.size(), 1u);
    EXPECT_FALSE(engine_->_is_lso_disabled());
    EXPECT_TRUE(engine_->_flush_elevated_operations());
    EXPECT_TRUE(engine_->_is_lso_disabled());
    EXPECT_TRUE(engine_->_restore_lso());
    EXPECT_TRUE(engine_->_flush_elevated_operations());
    EXPECT_FALSE(engine_->_is_lso_disabled());
  }
}

TEST_F(NetworkTweaksTest, AdministratorsFailedLsoChangeIsLoggedNotQueued) {
  // The first physical adapter lacks IPv6 LSO: setting it fails.
  change_adapters([](auto& a) { a[0].properties = {{"*LsoV2IPv4", "1"}}; });
  const test_support::LogCapture log("optimizers.optimizer");
  EXPECT_TRUE(engine_->_disable_lso());
  EXPECT_FALSE(SystemAccess::has_pending_elevated());
  EXPECT_TRUE(std::ranges::any_of(log.lines(), [](const std::string& line) {
    return line.starts_with("LSO disable had issues: ");
  }));
}

TEST_F(NetworkTweaksTest, AutoTuningLevelReadsTheSameInEveryDisplayLanguage) {
  const std::pair<const char*, std::optional<AutoTuningLevel>> levels[] = {
      {"disabled", AutoTuningLevel::disabled},
      {"highlyrestricted", AutoTuningLevel::highly_restricted},
      {"restricted", AutoTuningLevel::restricted},
      {"normal", AutoTuningLevel::normal},
      {"experimental", AutoTuningLevel::experimental},
      {"", std::nullopt},  // a template without a level
  };
  for (const auto language : test_support::kDisplayLanguages) {
    machine_->set_ui_language(language.id);
    for (const auto& [word, level] : levels) {
      machine_->network_state().update_tcp([&](sim::TcpGlobals& g) { g.autotuning = word; });
      EXPECT_EQ(read_autotuning_level(machine_->processes()), level)
          << language.name << " " << word;
      EXPECT_EQ(engine_->_is_autotuning_disabled(), level == AutoTuningLevel::disabled);
    }
  }
}

TEST_F(NetworkTweaksTest, DnsProbeReadsTheFirstServerOfTheFirstInterfaceThatHasOne) {
  struct Row {
    const char* name;
    std::function<void(std::vector<NetworkAdapter>&)> change;
    bool on;
  };
  const auto servers = [](std::vector<std::string> list) {
    return [list](std::vector<NetworkAdapter>& a) {
      a[0].dhcp_dns = false;
      a[0].static_servers = list;
    };
  };
  const std::vector<Row> rows = {
      {"a primary", servers({"1.1.1.1", "1.0.0.1"}), true},
      {"a secondary first", servers({"1.0.0.1", "1.1.1.1"}), false},
      {"another provider's primary", servers({"1.1.1.2"}), true},
      {"the router from DHCP", [](auto&) {}, false},
      {"a later interface",
       [](auto& a) {
         a[0].up = false;
         a[2].static_servers = {"8.8.8.8"};
       },
       true},
      {"no server anywhere",
       [](auto& a) {
         for (auto& adapter : a) adapter.up = false;
         a[2].dhcp_dns = true;
       },
       false},
  };
  const auto stock = machine_->network_state().adapters();
  for (const auto& row : rows) {
    machine_->network_state().set_adapters(stock);
    change_adapters(row.change);
    EXPECT_EQ(engine_->_is_gaming_dns_set(), row.on) << row.name;
  }
}

TEST_F(NetworkTweaksTest, TwoOfTheFourTcpValuesSufficeAndRestoringDeletesAll) {
  write(Hive::local_machine, kTcpip, "Tcp1323Opts", RegValue::dword(1));
  write(Hive::local_machine, kTcpip, "MaxUserPort", RegValue::dword(5000));
  EXPECT_FALSE(engine_->_is_tcp_optimized());
  write(Hive::local_machine, kTcpip, "TcpTimedWaitDelay", RegValue::dword(30));
  EXPECT_TRUE(engine_->_is_tcp_optimized());
  EXPECT_TRUE(engine_->_restore_tcp_settings());
  for (const char* name : {"Tcp1323Opts", "MaxFreeTcbs", "MaxUserPort", "TcpTimedWaitDelay"}) {
    EXPECT_FALSE(read(Hive::local_machine, kTcpip, name)) << name;
  }
  EXPECT_FALSE(engine_->_is_tcp_optimized());
}

TEST_F(NetworkTweaksTest, NagleProbeReadsOnFromAnyInterfaceKey) {
  const std::string ethernet = std::string(kInterfaces) + "\\" + kEthernetGuid;
  EXPECT_FALSE(engine_->_is_nagle_disabled());
  write(Hive::local_machine, ethernet, "TcpNoDelay", RegValue::dword(1));
  EXPECT_TRUE(engine_->_is_nagle_disabled());

  EXPECT_TRUE(engine_->_restore_nagle());
  EXPECT_FALSE(read(Hive::local_machine, ethernet, "TcpNoDelay"));
  EXPECT_FALSE(engine_->_is_nagle_disabled());
}

TEST_F(NetworkTweaksTest, NagleWithoutInterfaceKeysWritesTheGlobalValuesOnly) {
  ASSERT_EQ(machine_->raw_registry().delete_tree(Hive::local_machine, kInterfaces),
            platform::RegStatus::ok);
  EXPECT_TRUE(engine_->_disable_nagle());
  EXPECT_EQ(read(Hive::local_machine, kTcpip, "TcpAckFrequency"), RegValue::dword(1));
  EXPECT_FALSE(machine_->raw_registry().key_exists(Hive::local_machine, kInterfaces));
  EXPECT_TRUE(engine_->_is_nagle_disabled());
  EXPECT_TRUE(engine_->_restore_nagle());
  EXPECT_FALSE(engine_->_is_nagle_disabled());
}

TEST_F(NetworkTweaksTest, RestorersLeaveWhatOtherSettingsOwn) {
  const std::string profile =
      R"(SOFTWARE\Microsoft\Windows NT\CurrentVersion\Multimedia\SystemProfile)";
  ASSERT_TRUE(machine_->raw_registry().delete_value(Hive::local_machine, profile,
                                                    "NetworkThrottlingIndex") ==
              platform::RegStatus::ok);
  EXPECT_FALSE(engine_->_is_network_throttling_optimized());
  EXPECT_TRUE(engine_->_restore_network_throttling());
  EXPECT_EQ(read(Hive::local_machine, profile, "NetworkThrottlingIndex"), RegValue::dword(10));

  EXPECT_TRUE(engine_->_optimize_qos_gaming());
  EXPECT_TRUE(engine_->_restore_qos_default());
  EXPECT_EQ(read(Hive::local_machine, profile + R"(\Tasks\Games)", "Priority"), RegValue::dword(6));

  EXPECT_TRUE(engine_->_optimize_tcp_advanced());
  EXPECT_TRUE(engine_->_restore_tcp_advanced());
  const auto tcp = machine_->network_state().tcp();
  EXPECT_EQ(tcp.timestamps, "enabled");
  EXPECT_EQ(tcp.heuristics, "enabled");
  EXPECT_EQ(tcp.congestion_provider, "CTCP");
  EXPECT_EQ(tcp.rss, "enabled");
}

TEST_F(NetworkTweaksTest, AutoTuningQueuesARefusedLineWhateverTheRights) {
  machine_->set_command_latency("netsh", std::chrono::seconds(11));
  EXPECT_TRUE(engine_->_disable_auto_tuning());
  EXPECT_EQ(test_support::queued_lines(),
            std::vector<std::string>{"netsh int tcp set global autotuninglevel=disabled"});
}

TEST_F(NetworkTweaksTest, AdapterScriptsFailOnlyWhenPowerShellItselfFails) {
  machine_->set_command_latency("powershell", std::chrono::seconds(31));
  EXPECT_FALSE(engine_->_optimize_nic_settings());
  EXPECT_FALSE(engine_->_disable_lso());
  EXPECT_FALSE(engine_->_is_nic_optimized());
  EXPECT_FALSE(engine_->_is_lso_disabled());
}

TEST_F(NetworkTweaksTest, StandardUserQueuesNoNicScriptWhenTheCheckReadsItApplied) {
  machine_->set_admin(false);
  set_ethernet(properties({"0", "0", "0", "0", "0", "0", "0"}));
  EXPECT_TRUE(engine_->_optimize_nic_settings());
  EXPECT_TRUE(test_support::queued_lines().empty());
  EXPECT_TRUE(engine_->_restore_nic_settings());
  EXPECT_EQ(test_support::queued_lines().size(), 1u);
}

}  // namespace
}  // namespace optimizers
