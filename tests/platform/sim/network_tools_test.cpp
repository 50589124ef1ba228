// The simulated PC's network and app-package tools: netsh, the PowerShell scripts it knows,
// winget, the resolvers and what a saved machine keeps of them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/sim/sim_fixture.h"

namespace sim_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class NetworkToolsTest : public SimTest {
 protected:
  // Matches the adapter name exactly, case included, although netsh itself accepts `ethernet`. An
  // unknown name gives an empty list, the same as an adapter without servers, so a misspelt name
  // shows up only through the expected addresses.
  std::vector<std::string> dns_of(const std::string& name) {
    for (const auto& a : machine_->network_state().adapters()) {
      if (a.name == name) return a.dns_servers();
    }
    return {};
  }
};

TEST_F(NetworkToolsTest, NetshChangesTheTcpGlobalsOnlyForAnAdministrator) {
  // The refusal text arrives on standard output, not on the error stream, and the setting must
  // keep its earlier value.
  const auto refused = run({"netsh", "int", "tcp", "set", "global", "autotuninglevel=disabled"});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_THAT(refused.out, HasSubstr("requires elevation"));
  EXPECT_EQ(machine_->network_state().tcp().autotuning, "normal");

  machine_->set_admin(true);
  // One call may carry several settings; here both are accepted and answered with a single "Ok.".
  EXPECT_EQ(
      run({"netsh", "int", "tcp", "set", "global", "autotuninglevel=disabled", "rss=default"}).out,
      "Ok.\r\n\r\n");
  EXPECT_THAT(run({"netsh", "int", "tcp", "show", "global"}).out,
              HasSubstr("Receive Window Auto-Tuning Level    : disabled\r\n"));
  // With rights granted, the failures come from the arguments themselves: first a value that
  // timestamps doesn't take, then an unknown setting. Neither may change the stored state.
  EXPECT_EQ(run({"netsh", "int", "tcp", "set", "global", "timestamps=sometimes"}).exit_code, 1);
  EXPECT_EQ(run({"netsh", "int", "tcp", "set", "global", "nosuchthing=1"}).exit_code, 1);
  EXPECT_EQ(machine_->network_state().tcp().timestamps, "disabled");
}

TEST_F(NetworkToolsTest, NetshSetsTheDnsServersOfTheNamedAdapter) {
  machine_->set_admin(true);
  // `set ... static` replaces the whole list, and `add` with index=2 then puts its address in
  // second place, so the order of the two calls matters. The second call also shows that netsh
  // ignores case in adapter names.
  EXPECT_EQ(run({"netsh", "interface", "ip", "set", "dns", "name=Ethernet", "static", "9.9.9.9"})
                .exit_code,
            0);
  EXPECT_EQ(
      run({"netsh", "interface", "ip", "add", "dns", "name=ethernet", "149.112.112.112", "index=2"})
          .exit_code,
      0);
  EXPECT_THAT(dns_of("Ethernet"), ElementsAre("9.9.9.9", "149.112.112.112"));
  // An unknown adapter and an address with only three parts are both refused with exit code 1.
  EXPECT_EQ(run({"netsh", "interface", "ip", "set", "dns", "name=Ethernet 9", "dhcp"}).exit_code,
            1);
  EXPECT_EQ(
      run({"netsh", "interface", "ip", "set", "dns", "name=Ethernet", "static", "9.9.9"}).exit_code,
      1);
  EXPECT_EQ(run({"netsh", "interface", "ip", "set", "dns", "name=Ethernet", "dhcp"}).exit_code, 0);
  // Returning to dhcp drops both static servers and brings back the address that the simulated
  // network hands out.
  EXPECT_THAT(dns_of("Ethernet"), ElementsAre("192.168.178.1"));
}

TEST_F(NetworkToolsTest, AScriptThatDriftedFromTheProgramsTextIsNotRun) {
  const auto probe = run({"powershell", "-NoProfile", "-NonInteractive", "-Command",
                          "Get-NetAdapter | Where-Object { $_.Status -eq 'Up' } | Select-Object "
                          "-ExpandProperty Name"});
  EXPECT_EQ(probe.out, "Ethernet\r\nvEthernet (WSL)\r\n");
  // Differs from the script above only in 'up' for 'Up'. Real PowerShell would treat both alike,
  // since -eq ignores case, but the simulator compares the text itself. Changing a script in the
  // program therefore means changing the simulator's copy too.
  const auto drifted = run({"powershell", "-NoProfile", "-NonInteractive", "-Command",
                            "Get-NetAdapter | Where-Object { $_.Status -eq 'up' } | Select-Object "
                            "-ExpandProperty Name"});
  EXPECT_EQ(drifted.exit_code, 1);
  EXPECT_EQ(drifted.err, "unrecognised script");
}

TEST_F(NetworkToolsTest, WingetExistsOnlyWhereItsFileIs) {
  const std::string winget = R"(C:\Users\gamer\AppData\Local\Microsoft\WindowsApps\winget.exe)";
  // Started by its full path, the tool works for a user without administrator rights.
  EXPECT_EQ(run({winget, "install", "--id", "Microsoft.OneDrive", "-e"}).exit_code, 0);
  // The bare name is not found even while the file exists, so callers have to pass the full path.
  EXPECT_FALSE(
      machine_->processes().run({"winget", "install", "9WZDNCRFHVFW"}, std::chrono::seconds(5)));
  // The tool is tied to its file: once that is deleted, the same full path gives not_found.
  ASSERT_TRUE(machine_->files().remove_file(winget));
  const auto missing =
      machine_->processes().run({winget, "install", "9WZDNCRFHVFW"}, std::chrono::seconds(5));
  EXPECT_EQ(missing.error, platform::RunError::not_found);
}

TEST_F(NetworkToolsTest, ResolversAnswerAfterTheirLatencyOrNotAtAll) {
  const std::array<std::uint8_t, 1> payload = {0};
  auto& network = machine_->network();
  // The result is the resolver's set latency, 14 ms here, and not a measured time.
  EXPECT_EQ(network.udp_round_trip("1.1.1.1", 53, payload, std::chrono::seconds(2)),
            std::chrono::milliseconds(14));
  // Another port and an address without a resolver both give no answer.
  EXPECT_FALSE(network.udp_round_trip("1.1.1.1", 5353, payload, std::chrono::seconds(2)));
  EXPECT_FALSE(network.udp_round_trip("203.0.113.7", 53, payload, std::chrono::seconds(2)));
  // At 2500 ms the answer would come after the 2 second limit, so it counts as none.
  machine_->network_state().set_resolver("1.1.1.1", std::chrono::milliseconds(2500));
  EXPECT_FALSE(network.udp_round_trip("1.1.1.1", 53, payload, std::chrono::seconds(2)));
}

TEST_F(NetworkToolsTest, SavedMachineKeepsItsNetworkAndPackages) {
  machine_->set_admin(true);
  // Changes one thing in each part that is compared below: an adapter's DNS servers, a resolver
  // and the provisioned packages. Unchanged defaults would match even if saving left them out.
  ASSERT_EQ(run({"netsh", "interface", "ip", "set", "dns", "name=Ethernet", "static", "8.8.8.8"})
                .exit_code,
            0);
  // A resolver set to give no answer must survive saving as well.
  machine_->network_state().set_resolver("9.9.9.9", std::nullopt);
  machine_->app_store().set_provisioned({"Contoso.App_1.0.0.0_x64__abc"});
  const auto file = sandbox_.path() / "state.json";
  ASSERT_TRUE(machine_->save(file));

  // The second machine uses the same sandbox directory, while its state comes from the saved file.
  const auto loaded = sim::Machine::load({.sandbox = sandbox_.path()}, file);
  EXPECT_EQ(loaded->network_state().adapters(), machine_->network_state().adapters());
  EXPECT_EQ(loaded->network_state().resolvers(), machine_->network_state().resolvers());
  EXPECT_EQ(loaded->app_store().provisioned(), machine_->app_store().provisioned());
}

}  // namespace
}  // namespace sim_test
