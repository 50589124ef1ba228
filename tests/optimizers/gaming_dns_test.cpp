// The DNS benchmark against the simulated PC's resolvers (nothing leaves the machine), setting
// and restoring the DNS on adapters with awkward names, and the Full page's DNS row.
#include <optional>
#include <string>
#include <tuple>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "optimizers/switch_case.h"
#include "test_support/display_languages.h"
#include "test_support/log_capture.h"

namespace optimizers {
namespace {

using std::chrono::milliseconds;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::Pair;

using SlotCall =
    std::tuple<std::string, std::string, std::optional<std::string>, std::string, bool>;

// The exact payload expected in each benchmark query, compared byte for byte, so a change to the
// query the engine sends must be made here as well.
constexpr std::array<std::uint8_t, 17> kQuery = {0x12, 0x34, 0x01, 0x00, 0x00, 0x01,
                                                 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                 0x00, 0x00, 0x01, 0x00, 0x01};

// Runs the engine as administrator, so netsh commands take effect at once, and records what the
// benchmark reports for the provider slots. Tests for a standard user switch the rights off first
// and then look at the queued lines instead.
class GamingDnsTest : public test_support::EngineTest {
 protected:
  void SetUp() override {
    // Comes first so that the base fixture's own preparation is done before the rights and the
    // callback are set on top of it.
    EngineTest::SetUp();
    machine_->set_admin(true);
    // The callback captures the fixture by pointer and fills its list, so it must not be called
    // after the fixture is gone.
    engine_->_dns_benchmark_callback = [this](const std::string& provider, const std::string& label,
                                              const std::optional<std::string>& address,
                                              const std::string& latency, bool winner) {
      slot_calls_.emplace_back(provider, label, address, latency, winner);
    };
  }

  // Takes one latency in ms per resolver, in the order of the addresses below; an empty one makes
  // that resolver stay silent. Exactly five are needed: the loop does not check the list's length
  // and would read past the end of a shorter one.
  void set_latencies(std::initializer_list<std::optional<int>> latencies) {
    const std::array<const char*, 5> addresses = {"1.1.1.1", "1.1.1.2", "8.8.8.8", "9.9.9.9",
                                                  "208.67.222.222"};
    auto it = latencies.begin();
    for (const char* address : addresses) {
      const auto latency = *it++;
      // The optional is spelled out because the two branches of the conditional need a common
      // type, which a bare duration and nullopt do not have.
      machine_->network_state().set_resolver(
          address, latency ? std::optional<milliseconds>(*latency) : std::nullopt);
    }
  }

  // An unknown adapter gives an empty list, so a matcher on it fails cleanly, but calling front()
  // on the result needs an adapter that exists and has a server.
  std::vector<std::string> dns_of(const std::string& adapter) {
    for (const auto& a : machine_->network_state().adapters()) {
      if (a.name == adapter) return a.dns_servers();
    }
    return {};
  }

  // The Full record that matches the machine, with the DNS switch as given.
  OptionsRecord full_record(bool dns_wanted, std::optional<std::string> provider) {
    OptionsRecord record;
    // Starts from the states the engine reads now, so that the DNS switch set next is the only
    // wish that can differ and a full run has nothing else to change.
    record.values = engine_->get_full_optimize_states();
    record.values["network_dns_gaming"] = dns_wanted;
    record.network_dns_provider = std::move(provider);
    return record;
  }

  // Replaces the whole adapter list with copies of the first adapter that differ only in name.
  // They therefore share its connection state and DNS settings, and the machine must have at least
  // one adapter beforehand.
  void rename_adapters(std::vector<std::string> names) {
    auto adapters = machine_->network_state().adapters();
    std::vector<sim::NetworkAdapter> renamed;
    for (std::size_t i = 0; i < names.size(); ++i) {
      sim::NetworkAdapter a = adapters[0];
      a.name = names[i];
      renamed.push_back(a);
    }
    machine_->network_state().set_adapters(renamed);
  }

  // Grows over a whole test and is not emptied between runs, so a test that benchmarks twice would
  // see both sets of calls.
  std::vector<SlotCall> slot_calls_;
};

// With 21, 15, 9, 30 and 12 ms Google wins. The slots are reported in table order as they are
// measured, and only the final result is sorted by latency.
TEST_F(GamingDnsTest, BestReportsEveryResolverInTableOrderThenTheWinner) {
  set_latencies({21, 15, 9, 30, 12});
  std::vector<std::pair<std::string, int>> progress;
  // This progress callback takes the label first and the percentage second, the reverse of the
  // booster's.
  const auto result = engine_->full_optimize_bidirectional(
      full_record(true, "best"),
      [&](const std::string& label, int percent) { progress.emplace_back(label, percent); });

  EXPECT_THAT(result.applied, ElementsAre("Setting Gaming DNS (Best (Auto))..."));
  // Five measured calls carry an address and no winner mark; the sixth repeats the winner without
  // an address and with the mark set.
  EXPECT_THAT(slot_calls_,
              ElementsAre(SlotCall{"cloudflare", "Cloudflare", "1.1.1.1", "21.0ms", false},
                          SlotCall{"cloudflare_gaming", "CF Gaming", "1.1.1.2", "15.0ms", false},
                          SlotCall{"google", "Google", "8.8.8.8", "9.0ms", false},
                          SlotCall{"quad9", "Quad9", "9.9.9.9", "30.0ms", false},
                          SlotCall{"opendns", "OpenDNS", "208.67.222.222", "12.0ms", false},
                          SlotCall{"google", "Google", std::nullopt, "9.0ms", true}));
  // Setting the DNS is the only action of the run, so every message of the benchmark stays at 0
  // percent until the run completes.
  EXPECT_THAT(progress, ElementsAre(Pair("Setting Gaming DNS (Best (Auto))...", 0),
                                    Pair("Testing DNS: Cloudflare (1.1.1.1)...", 0),
                                    Pair("DNS: Cloudflare (1.1.1.1) = 21.0ms", 0),
                                    Pair("Testing DNS: CF Gaming (1.1.1.2)...", 0),
                                    Pair("DNS: CF Gaming (1.1.1.2) = 15.0ms", 0),
                                    Pair("Testing DNS: Google (8.8.8.8)...", 0),
                                    Pair("DNS: Google (8.8.8.8) = 9.0ms", 0),
                                    Pair("Testing DNS: Quad9 (9.9.9.9)...", 0),
                                    Pair("DNS: Quad9 (9.9.9.9) = 30.0ms", 0),
                                    Pair("Testing DNS: OpenDNS (208.67.222.222)...", 0),
                                    Pair("DNS: OpenDNS (208.67.222.222) = 12.0ms", 0),
                                    Pair("Best DNS: Google (9.0ms) - Applying...", 0),
                                    Pair("Complete!", 100)));
  ASSERT_TRUE(result.dns_benchmark);
  EXPECT_THAT(*result.dns_benchmark,
              ElementsAre(DnsBenchmarkEntry{"google", 9.0}, DnsBenchmarkEntry{"opendns", 12.0},
                          DnsBenchmarkEntry{"cloudflare_gaming", 15.0},
                          DnsBenchmarkEntry{"cloudflare", 21.0}, DnsBenchmarkEntry{"quad9", 30.0}));
  EXPECT_EQ(result.dns_selected, (DnsSelected{"google", "Google", 9.0}));
  EXPECT_THAT(dns_of("Ethernet"), ElementsAre("8.8.8.8", "8.8.4.4"));
}

TEST_F(GamingDnsTest, EachProviderGetsThreeSeventeenByteQueriesOnPort53) {
  EXPECT_TRUE(engine_->_set_gaming_dns("best"));
  const auto queries = machine_->network_state().queries();
  // Five providers with three queries each. Stopping here on another count keeps the index into
  // the address list below within range.
  ASSERT_EQ(queries.size(), 15u);
  const std::array<const char*, 5> order = {"1.1.1.1", "1.1.1.2", "8.8.8.8", "9.9.9.9",
                                            "208.67.222.222"};
  for (std::size_t i = 0; i < queries.size(); ++i) {
    // Dividing by three maps the queries to providers and proves that the three of one provider
    // follow each other: queries 6 to 8 all belong to index 2, 8.8.8.8.
    EXPECT_EQ(queries[i].address, order[i / 3]);
    EXPECT_EQ(queries[i].port, 53);
    EXPECT_THAT(queries[i].payload, ElementsAreArray(kQuery));
  }
}

// Ties need a stable sort: Google and Quad9 share 10 ms, CF Gaming and OpenDNS 18 ms, and each
// pair keeps its table order. A silent resolver is entered as 9999 ms and so ends up last, even
// though Cloudflare heads the table.
TEST_F(GamingDnsTest, EqualLatenciesKeepTheTableOrder) {
  set_latencies({std::nullopt, 18, 10, 10, 18});
  const auto results = engine_->_benchmark_dns();
  EXPECT_THAT(
      results,
      ElementsAre(DnsBenchmarkEntry{"google", 10.0}, DnsBenchmarkEntry{"quad9", 10.0},
                  DnsBenchmarkEntry{"cloudflare_gaming", 18.0}, DnsBenchmarkEntry{"opendns", 18.0},
                  DnsBenchmarkEntry{"cloudflare", 9999.0}));
}

// All five tie at 9999 ms, so the first table entry wins and the DNS is still set rather than the
// action failing.
TEST_F(GamingDnsTest, WithNoResolverAnsweringBestTakesCloudflare) {
  set_latencies({std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt});
  const auto clock_before = machine_->clock().now();
  // Goes through the action runner because the chosen provider is reported in its result, while
  // the setter itself returns just success or failure.
  const auto result = engine_->_execute_actions(
      {{"Setting Gaming DNS...", [this] { return engine_->_set_gaming_dns("best"); }}});
  EXPECT_TRUE(result.success);
  // Measured on the simulated clock. Fifteen unanswered queries in at least 30 seconds means an
  // average wait of 2 seconds or more for each.
  EXPECT_TRUE(machine_->clock().now() - clock_before >= std::chrono::seconds(30));
  ASSERT_EQ(slot_calls_.size(), 6u);
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(std::get<3>(slot_calls_[i]), "timeout");
  EXPECT_EQ(slot_calls_.back(),
            (SlotCall{"cloudflare", "Cloudflare", std::nullopt, "9999.0ms", true}));
  EXPECT_EQ(result.dns_selected, (DnsSelected{"cloudflare", "Cloudflare", 9999.0}));
  EXPECT_THAT(dns_of("Ethernet"), ElementsAre("1.1.1.1", "1.0.0.1"));
}

TEST_F(GamingDnsTest, UnknownProviderSetsCloudflaresPair) {
  EXPECT_TRUE(engine_->_set_gaming_dns("no-such-provider"));
  EXPECT_THAT(dns_of("Ethernet"), ElementsAre("1.1.1.1", "1.0.0.1"));
  // Falling back to Cloudflare happens without a benchmark, so no slot is reported.
  EXPECT_TRUE(slot_calls_.empty());
}

// As administrator the names reach netsh as separate arguments, so a space, a percent sign or
// quotes need no escaping and all three adapters are set.
TEST_F(GamingDnsTest, AwkwardAdapterNamesReachNetshUnchanged) {
  rename_adapters({"Ethernet 2", "100% Fiber", R"(Office "LAN")"});
  EXPECT_TRUE(engine_->_set_gaming_dns("quad9"));
  for (const char* name : {"Ethernet 2", "100% Fiber", R"(Office "LAN")"}) {
    EXPECT_THAT(dns_of(name), ElementsAre("9.9.9.9", "149.112.112.112")) << name;
  }
  EXPECT_TRUE(engine_->_restore_auto_dns());
  // The address these adapters show once their DNS comes from DHCP again.
  EXPECT_THAT(dns_of("100% Fiber"), ElementsAre("192.168.178.1"));
  EXPECT_FALSE(SystemAccess::has_pending_elevated());
}

// Without rights the commands are queued as batch lines, where names must be quoted. A percent
// sign is doubled because a batch file would otherwise take it as the start of a variable, and a
// name that itself holds a quote is left out.
TEST_F(GamingDnsTest, StandardUserQueuesQuotedNamesAndLeavesOutANameWithAQuote) {
  machine_->set_admin(false);
  rename_adapters({"Ethernet 2", "100% Fiber", R"(Office "LAN")"});
  EXPECT_TRUE(engine_->_set_gaming_dns("google"));
  // Two adapters with two lines each and one flush at the end. Success here means queued; the
  // adapters change when the queue is run.
  EXPECT_THAT(test_support::queued_lines(),
              ElementsAre(R"(netsh interface ip set dns name="Ethernet 2" static 8.8.8.8)",
                          R"(netsh interface ip add dns name="Ethernet 2" 8.8.4.4 index=2)",
                          R"(netsh interface ip set dns name="100%% Fiber" static 8.8.8.8)",
                          R"(netsh interface ip add dns name="100%% Fiber" 8.8.4.4 index=2)",
                          "ipconfig /flushdns"));
  EXPECT_TRUE(engine_->_flush_elevated_operations());
  // The whole queue runs behind a single elevation prompt, not one per command.
  EXPECT_EQ(machine_->prompts_shown(), 1);
  EXPECT_THAT(dns_of("Ethernet 2"), ElementsAre("8.8.8.8", "8.8.4.4"));
  // Shows that the doubled percent sign became a single one again when the batch ran, so netsh
  // found the adapter.
  EXPECT_THAT(dns_of("100% Fiber"), ElementsAre("8.8.8.8", "8.8.4.4"));
  EXPECT_THAT(dns_of(R"(Office "LAN")"), ElementsAre("192.168.178.1"));

  EXPECT_TRUE(engine_->_restore_auto_dns());
  EXPECT_THAT(
      test_support::queued_lines(),
      ElementsAre(R"(netsh interface ip set dns name="Ethernet 2" dhcp)",
                  R"(netsh interface ip set dns name="100%% Fiber" dhcp)", "ipconfig /flushdns"));
  EXPECT_TRUE(engine_->_flush_elevated_operations());
  EXPECT_THAT(dns_of("100% Fiber"), ElementsAre("192.168.178.1"));
}

// "Conexión de área local", "以太网" and "イーサネット" as Windows names them in Spanish, Chinese
// and Japanese.
const std::vector<std::string> kLocalisedAdapters = {
    "Conexi\xC3\xB3n de \xC3\xA1rea local", "\xE4\xBB\xA5\xE5\xA4\xAA\xE7\xBD\x91",
    "\xE3\x82\xA4\xE3\x83\xBC\xE3\x82\xB5\xE3\x83\x8D\xE3\x83\x83\xE3\x83\x88"};

// Covers the direct route as administrator: the UTF-8 bytes of a name must arrive intact whatever
// language the system displays. The names are set up afresh for each language, and the restore
// returns them to DHCP before the next pass.
TEST_F(GamingDnsTest, NonAsciiAdapterNamesReachNetshUnchangedInEveryDisplayLanguage) {
  for (const auto language : test_support::kDisplayLanguages) {
    SCOPED_TRACE(language.name);
    machine_->set_ui_language(language.id);
    rename_adapters(kLocalisedAdapters);
    EXPECT_TRUE(engine_->_set_gaming_dns("quad9"));
    for (const auto& name : kLocalisedAdapters) {
      EXPECT_THAT(dns_of(name), ElementsAre("9.9.9.9", "149.112.112.112")) << name;
    }
    EXPECT_TRUE(engine_->_restore_auto_dns());
    EXPECT_THAT(dns_of(kLocalisedAdapters[0]), ElementsAre("192.168.178.1"));
  }
}

TEST_F(GamingDnsTest, StandardUserBatchesNonAsciiAdapterNamesUnchanged) {
  machine_->set_admin(false);
  machine_->set_ui_language(0x0C0A);
  rename_adapters({kLocalisedAdapters[0]});
  EXPECT_TRUE(engine_->_set_gaming_dns("google"));
  EXPECT_THAT(
      test_support::queued_lines(),
      ElementsAre(
          "netsh interface ip set dns name=\"" + kLocalisedAdapters[0] + "\" static 8.8.8.8",
          "netsh interface ip add dns name=\"" + kLocalisedAdapters[0] + "\" 8.8.4.4 index=2",
          "ipconfig /flushdns"));
  // Runs the first batch before the restore is queued, so that the static servers can be checked
  // in between.
  EXPECT_TRUE(engine_->_flush_elevated_operations());
  EXPECT_THAT(dns_of(kLocalisedAdapters[0]), ElementsAre("8.8.8.8", "8.8.4.4"));
  EXPECT_TRUE(engine_->_restore_auto_dns());
  EXPECT_TRUE(engine_->_flush_elevated_operations());
  EXPECT_THAT(dns_of(kLocalisedAdapters[0]), ElementsAre("192.168.178.1"));
}

TEST_F(GamingDnsTest, AdapterNameThatIsNotUtf8IsSkippedAndNeverBatched) {
  machine_->set_admin(false);
  // The hex escape ends before the n, which is no hex digit, so the string holds the single byte
  // A2. That byte cannot follow an ASCII letter in valid UTF-8.
  const std::string garbled = "Conexi\xA2n";  // code page 850, as an old PowerShell prints it
  rename_adapters({"Ethernet", garbled});
  // Must exist before the call, or the message would be logged before anything captures it.
  const test_support::LogCapture log("optimizers.optimizer");
  EXPECT_TRUE(engine_->_set_gaming_dns("google"));
  EXPECT_TRUE(log.has(R"(Adapter name skipped, not valid UTF-8: Conexi\xA2n)"));
  // Searches for the ASCII start of the name only, so that a re-encoded or repaired form of it
  // would be found too.
  for (const auto& line : test_support::queued_lines()) {
    EXPECT_EQ(line.find("Conexi"), std::string::npos) << line;
  }
  for (const auto& args : machine_->command_history()) {
    for (const auto& arg : args) EXPECT_EQ(arg.find("Conexi"), std::string::npos) << arg;
  }
  EXPECT_EQ(test_support::queued_lines().size(), 3u) << "Ethernet's two lines and the flush";
}

// The two differ on purpose in this test: setting DNS with no connected adapter fails and runs
// nothing, while restoring succeeds and still flushes the cache.
TEST_F(GamingDnsTest, WithoutAConnectedAdapterTheApplierFailsAndTheRestorerFlushes) {
  auto adapters = machine_->network_state().adapters();
  for (auto& a : adapters) a.up = false;
  machine_->network_state().set_adapters(adapters);
  const auto flushes = [this] {
    // Adds one for each command that starts with ipconfig, since a true comparison counts as 1. It
    // covers the whole history, so the later count of 1 includes the earlier 0.
    int n = 0;
    for (const auto& args : machine_->command_history()) n += args[0] == "ipconfig";
    return n;
  };
  EXPECT_FALSE(engine_->_set_gaming_dns("google"));
  EXPECT_EQ(flushes(), 0);
  EXPECT_TRUE(engine_->_restore_auto_dns());
  EXPECT_EQ(flushes(), 1);
  EXPECT_FALSE(SystemAccess::has_pending_elevated());
}

// Runs the full optimisation from different starting points. A provider already in use needs no
// action, another one is replaced, a missing or unknown name means Cloudflare, and "best" is
// applied through a benchmark. With the switch off, the DNS is restored only if a provider was
// set.
TEST_F(GamingDnsTest, FullRunSetsTheChosenProviderEvenWhenAnotherIsInUse) {
  struct Row {
    const char* set_before;  // provider set before the run, or null
    bool wanted;
    std::optional<std::string> provider;
    std::vector<std::string> applied;
    const char* primary_after;
  };
  const std::vector<Row> rows = {
      {"cloudflare", true, "google", {"Setting Gaming DNS (Google)..."}, "8.8.8.8"},
      {"google", true, "google", {}, "8.8.8.8"},
      {nullptr, true, "quad9", {"Setting Gaming DNS (Quad9)..."}, "9.9.9.9"},
      {nullptr, true, std::nullopt, {"Setting Gaming DNS (Cloudflare)..."}, "1.1.1.1"},
      {nullptr,
       true,
       "cloudflare_gaming",
       {"Setting Gaming DNS (Cloudflare Gaming)..."},
       "1.1.1.2"},
      {nullptr, true, "bogus", {"Setting Gaming DNS (Cloudflare)..."}, "1.1.1.1"},
      {"opendns", true, "best", {"Setting Gaming DNS (Best (Auto))..."}, "1.1.1.1"},
      {"opendns", false, "opendns", {"Restoring DNS to DHCP..."}, "192.168.178.1"},
      {nullptr, false, "google", {}, "192.168.178.1"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.provider.value_or("(none)"));
    // Brings each row back to DHCP first, so that the provider left by the previous row does not
    // count as already in use.
    ASSERT_TRUE(engine_->_restore_auto_dns());
    if (row.set_before) {
      ASSERT_TRUE(engine_->_set_gaming_dns(row.set_before));
    }
    const auto result = engine_->full_optimize_bidirectional(full_record(row.wanted, row.provider));
    EXPECT_EQ(result.applied, row.applied);
    // An empty provider compares unequal to "best", so rows without one expect no benchmark.
    EXPECT_EQ(result.dns_benchmark.has_value(), row.provider == "best");
    EXPECT_EQ(dns_of("Ethernet").front(), row.primary_after);
  }
}

// The fix key names no provider and takes the fastest: with 40, 30, 20, 5 and 50 ms that is Quad9.
TEST_F(GamingDnsTest, FixKeyBenchmarksAndSetsTheFastest) {
  set_latencies({40, 30, 20, 5, 50});
  EXPECT_TRUE(engine_->_apply_fix("network_dns_gaming"));
  EXPECT_THAT(dns_of("Ethernet"), ElementsAre("9.9.9.9", "149.112.112.112"));
}

}  // namespace
}  // namespace optimizers
