/*
 * Exercises the system load figures and the GPU usage lookup on a simulated machine with a virtual
 * clock. Tests set raw counters, advance the clock and read again, because processor and disk load
 * are differences between two readings and several values are cached by age. GPU usage takes one
 * of two paths after the adapter kind is detected: a tool asked directly for NVIDIA, or a
 * background WMI query for AMD. The background query runs on real time, so its tests use a gate to
 * decide when it finishes.
 */
#include "utils/system_stats.h"

#include <condition_variable>
#include <thread>

#include <gtest/gtest.h>

#include "platform/sim/machine.h"
#include "test_support/log_capture.h"
#include "test_support/sandbox.h"
#include "test_support/windows_overlay.h"

namespace utils {
namespace {

using namespace std::chrono_literals;
using platform::GpuEngineCounter;

constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr std::uint64_t kGiB = 1024 * kMiB;

class StatsTest : public ::testing::Test {
 protected:
  void SetUp() override { machine_ = sim::Machine::fresh({.sandbox = sandbox_.path()}); }
  // Time moves only through advance() on this clock, so cache ages and rates are exact and no test
  // has to wait for them.
  sim::VirtualClock& clock() { return *machine_->virtual_clock(); }

  test_support::Sandbox sandbox_;
  std::unique_ptr<sim::Machine> machine_;
};

TEST_F(StatsTest, RatesSinceThePreviousReadingWithZeroAtTheFirst) {
  auto& figures = machine_->figures();
  figures.set_cpu_times(platform::CpuTimes{.idle = 1000, .total = 2000});
  machine_->set_physical_memory(3000 * kMiB);
  figures.set_available_memory(1000 * kMiB);
  figures.set_disk_traffic(platform::DiskTraffic{});
  figures.set_drive_c(platform::DiskUsage{.total_bytes = 400 * kGiB, .free_bytes = 100 * kGiB});
  // The last argument is the source of the GPU figure; left empty, it makes gpu_percent nullopt
  // instead of 0.
  SystemStatsReader reader(machine_->load(), machine_->clock(), {});

  const auto first = reader.get_system_stats();
  EXPECT_EQ(first.cpu_percent, 0);
  EXPECT_EQ(first.disk_percent, 0);
  // (3000 - 1000) / 3000 is 66.67 percent, reported to one decimal as 66.7. The total in GiB is
  // not rounded that way, hence the comparison with 3000 / 1024 below.
  EXPECT_EQ(first.memory_percent, 66.7);
  EXPECT_DOUBLE_EQ(first.memory_total_gb, 3000.0 / 1024);
  // (400 - 100) / 400 GiB used is 75 percent.
  EXPECT_EQ(first.disk_space_percent, 75.0);
  EXPECT_EQ(first.disk_free_gb, 100.0);
  EXPECT_EQ(first.gpu_percent, std::nullopt);

  // Idle grows by 75 while the total grows by 100, so 25 percent of the interval was busy.
  figures.set_cpu_times(platform::CpuTimes{.idle = 1075, .total = 2100});
  figures.set_disk_traffic(
      platform::DiskTraffic{.read_bytes = 100 * kMiB, .written_bytes = 50 * kMiB});
  clock().advance(1s);
  const auto second = reader.get_system_stats();
  EXPECT_EQ(second.cpu_percent, 25.0);
  EXPECT_DOUBLE_EQ(second.disk_percent, 50.0) << "150 MiB/s of a full 300";

  // Counters are running totals: reads grow by 600 MiB in this second and writes not at all.
  // Against a full 300 MiB/s that would be 200 percent, so the result is capped.
  figures.set_disk_traffic(
      platform::DiskTraffic{.read_bytes = 700 * kMiB, .written_bytes = 50 * kMiB});
  clock().advance(1s);
  EXPECT_EQ(reader.get_system_stats().disk_percent, 100) << "600 MiB/s reads as 100, not 200";
  figures.set_disk_traffic(platform::DiskTraffic{});  // counters that went back
  clock().advance(1s);
  EXPECT_EQ(reader.get_system_stats().disk_percent, 0);
}

TEST_F(StatsTest, SameClockTimeKeepsTheOlderDiskBaseline) {
  SystemStatsReader reader(machine_->load(), machine_->clock(), {});
  machine_->figures().set_disk_traffic(platform::DiskTraffic{});
  EXPECT_EQ(reader._get_disk_io_percent(), 0);
  machine_->figures().set_disk_traffic(platform::DiskTraffic{.read_bytes = 300 * kMiB});
  // No time has passed since the first reading, so there is no rate to compute. This call must not
  // store its counters as the new baseline: 300 MiB over the following 2 s is 150 MiB/s, or 50
  // percent, whereas a replaced baseline would give 0.
  EXPECT_EQ(reader._get_disk_io_percent(), 0);
  clock().advance(2s);
  EXPECT_DOUBLE_EQ(reader._get_disk_io_percent(), 50.0) << "measured from the first reading";
}

TEST_F(StatsTest, SpaceOfDriveCIsKeptForFiveSeconds) {
  SystemStatsReader reader(machine_->load(), machine_->clock(), {});
  machine_->figures().set_drive_c(
      platform::DiskUsage{.total_bytes = 100 * kGiB, .free_bytes = 50 * kGiB});
  EXPECT_EQ(reader.get_system_stats().disk_space_percent, 50.0);
  machine_->figures().set_drive_c(
      platform::DiskUsage{.total_bytes = 100 * kGiB, .free_bytes = 10 * kGiB});
  // An age of exactly 5 s still counts as fresh; one more millisecond makes the reader fetch the
  // new value, (100 - 10) / 100 = 90 percent.
  clock().advance(5s);
  EXPECT_EQ(reader.get_system_stats().disk_space_percent, 50.0);
  clock().advance(1ms);
  EXPECT_EQ(reader.get_system_stats().disk_space_percent, 90.0);
}

TEST_F(StatsTest, AnyFailureGivesTheZeroRecord) {
  test_support::LogCapture log("scanner");
  machine_->figures().set_cpu_times(std::nullopt);
  // The GPU source works and would give 40, yet the result has no GPU figure: one unreadable
  // counter voids the whole record, not just its own field.
  SystemStatsReader reader(machine_->load(), machine_->clock(), [] { return 40.0; });
  const auto stats = reader.get_system_stats();
  EXPECT_EQ(stats.memory_percent, 0);
  EXPECT_EQ(stats.disk_space_percent, 0);
  EXPECT_EQ(stats.gpu_percent, std::nullopt);
  EXPECT_TRUE(log.has("Failed to get system stats: the processor times cannot be read"));
}

struct CounterSetCase {
  std::string name;
  std::vector<GpuEngineCounter> counters;
  double busiest;
};

// Builds a counter in the form of a Windows GPU engine instance name. The adapter text becomes the
// second half of the LUID, which tells adapters apart; the physical and engine indexes stay 0. The
// percentage must not be negative, as the cast to unsigned would turn it into a huge value.
GpuEngineCounter engine(int pid, std::string_view adapter, std::string_view type, int percent) {
  return {fmt::format("pid_{}_luid_0x00000000_{}_phys_0_eng_0_engtype_{}", pid, adapter, type),
          static_cast<std::uint64_t>(percent)};
}

// Sums are kept for each adapter, not for each process. In the two-adapter case process 10 uses 20
// on one and 30 on the other, but the answer is 20 + 15 = 35 from the first adapter, against 30 on
// the second.
TEST(GpuRule, ThreeDEnginesAreAddedPerAdapterAndTheBusiestCounts) {
  const CounterSetCase cases[] = {
      {"none", {}, 0},
      {"one process", {engine(10, "0x0000D1A6", "3D", 12)}, 12},
      {"processes of one adapter add up",
       {engine(10, "0x0000D1A6", "3D", 12), engine(11, "0x0000D1A6", "3D", 30),
        engine(12, "0x0000D1A6", "3D", 5)},
       47},
      {"the busier of two adapters",
       {engine(10, "0x0000D1A6", "3D", 20), engine(11, "0x0000D1A6", "3D", 15),
        engine(10, "0x0000E2B7", "3D", 30)},
       35},
      {"other engines do not count",
       {engine(10, "0x0000D1A6", "Copy", 90), engine(10, "0x0000D1A6", "VideoDecode", 80),
        engine(10, "0x0000D1A6", "3D", 3)},
       3},
      {"at most 100",
       {engine(10, "0x0000D1A6", "3D", 70), engine(11, "0x0000D1A6", "3D", 60)},
       100},
  };
  for (const auto& c : cases) EXPECT_EQ(busiest_3d_adapter(c.counters), c.busiest) << c.name;
}

TEST_F(StatsTest, NvidiaToolIsAskedAtMostEveryThreeSecondsAndKeepsItsLastGoodValue) {
  GpuUsage gpu(*machine_);
  // The fresh machine already has an NVIDIA adapter whose preset utilization is 7.
  EXPECT_EQ(gpu._get_gpu_usage(), 7.0);
  EXPECT_EQ(gpu._detect_gpu_type(), GpuKind::nvidia);
  machine_->figures().set_nvidia_utilization(55);
  // 2.9 s is inside the 3 s limit; the further 200 ms bring the age to 3.1 s and the tool is asked
  // again.
  clock().advance(2900ms);
  EXPECT_EQ(gpu._get_gpu_usage(), 7.0) << "cached";
  clock().advance(200ms);
  EXPECT_EQ(gpu._get_gpu_usage(), 55.0);
  machine_->figures().set_nvidia_utilization(std::nullopt);  // the tool fails
  clock().advance(4s);
  EXPECT_EQ(gpu._get_gpu_usage(), 55.0);
  machine_->figures().set_nvidia_utilization(60);
  EXPECT_EQ(gpu._get_gpu_usage(), 60.0) << "a failure stores no time, so it is asked again";
}

struct AdapterCase {
  std::vector<std::string> descriptions;
  GpuKind kind;
};

TEST_F(StatsTest, AdapterKindFromTheDriverDescriptionAsWords) {
  const AdapterCase cases[] = {
      {{"AMD Radeon RX 7800 XT"}, GpuKind::amd},
      {{"Intel(R) UHD Graphics 770", "ATI Radeon HD 5450"}, GpuKind::amd},
      {{"AMD Radeon(TM) 780M"}, GpuKind::amd},
      {{"Intel(R) UHD Graphics 770"}, GpuKind::unsupported},
      {{"Matrox G200eW3 Workstation Graphics"}, GpuKind::unsupported},  // "ati" inside a word
      {{"Microsoft Basic Display Adapter"}, GpuKind::unsupported},
      {{"NVIDIA GeForce RTX 4070"}, GpuKind::nvidia},
  };
  for (const auto& c : cases) {
    machine_->set_display_adapters(c.descriptions);
    // A new object for each set of adapters, so that no kind detected earlier can carry over.
    GpuUsage gpu(*machine_);
    EXPECT_EQ(gpu._detect_gpu_type(), c.kind) << c.descriptions.back();
  }
  // A missing "0000" ends the search at once.
  machine_->set_display_adapters({});
  (void)machine_->raw_registry().write(
      platform::Hive::local_machine,
      R"(SYSTEM\CurrentControlSet\Control\Class\{4d36e968-e325-11ce-bfc1-08002be10318}\0001)",
      "DriverDesc", platform::RegValue::sz("AMD Radeon RX 6600"));
  GpuUsage gpu(*machine_);
  EXPECT_EQ(gpu._detect_gpu_type(), GpuKind::unsupported);
  // An unsupported adapter yields no figure at all, which callers can tell apart from an idle GPU
  // at 0.
  EXPECT_EQ(gpu._get_gpu_usage(), std::nullopt);
}

// WMI counters that answer only when the test lets them, counting the queries.
class GatedWmi final : public platform::Wmi {
 public:
  std::optional<std::vector<GpuEngineCounter>> gpu_engine_counters(std::string& error) override {
    std::unique_lock guard(mutex_);
    // Counted before the wait, so queries() also includes a query that is still blocked.
    ++queries_;
    // Waiting releases the mutex, which lets answer() and queries() in. The predicate also covers
    // an answer given before the query thread got here.
    opened_.wait(guard, [this] { return open_; });
    // Closes the gate again, so one answer() releases one query and the next has to wait for its
    // own.
    open_ = false;
    if (!answer_) error = "WMI query failed";
    return answer_;
  }
  // Value and gate change under the same lock, so the released query sees the matching answer.
  // Passing nullopt makes that query fail.
  void answer(std::optional<std::vector<GpuEngineCounter>> counters) {
    std::lock_guard guard(mutex_);
    answer_ = std::move(counters);
    open_ = true;
    opened_.notify_all();
  }
  int queries() {
    std::lock_guard guard(mutex_);
    return queries_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
  int queries_ = 0;
  std::optional<std::vector<GpuEngineCounter>> answer_;
};

// Polls in real time, for at least 5 s before giving up, because the query thread does not follow
// the virtual clock. A failed ASSERT leaves only this helper; the calling test goes on.
void wait_until_done(GpuUsage& gpu) {
  for (int i = 0; i < 5000 && gpu.query_pending(); ++i) std::this_thread::sleep_for(1ms);
  ASSERT_FALSE(gpu.query_pending());
}

TEST_F(StatsTest, AmdUseComesFromABackgroundQueryOneAtATime) {
  machine_->set_display_adapters({"AMD Radeon RX 7800 XT"});
  // Declared before the GpuUsage object and therefore destroyed after it, since a background query
  // uses this gate.
  GatedWmi wmi;
  test_support::WindowsOverlay windows(*machine_);
  windows.use_wmi(wmi);
  GpuUsage gpu(windows);

  EXPECT_EQ(gpu._get_gpu_usage(), std::nullopt) << "nothing read yet";
  EXPECT_EQ(gpu._get_gpu_usage(), std::nullopt);
  wmi.answer(std::vector{engine(10, "0x0000D1A6", "3D", 20), engine(11, "0x0000D1A6", "3D", 9)});
  wait_until_done(gpu);
  EXPECT_EQ(wmi.queries(), 1) << "a call while the query ran started no second one";
  EXPECT_EQ(gpu._get_gpu_usage(), 29.0);
  clock().advance(2s);
  EXPECT_EQ(gpu._get_gpu_usage(), 29.0);
  EXPECT_EQ(wmi.queries(), 1) << "younger than 3 s: no new query";

  // The value is now 4 s old, past the 3 s limit.
  clock().advance(2s);
  EXPECT_EQ(gpu._get_gpu_usage(), 29.0) << "the old value at once, a new query behind it";
  wmi.answer(std::nullopt);
  wait_until_done(gpu);
  EXPECT_EQ(wmi.queries(), 2);
  // This call also starts the third query, although the clock has not moved: a failure does not
  // renew the age of the value. The answer of 50 below is meant for that query.
  EXPECT_EQ(gpu._get_gpu_usage(), 29.0) << "a failed query leaves the last value";
  wmi.answer(std::vector{engine(10, "0x0000D1A6", "3D", 50)});
  wait_until_done(gpu);
  EXPECT_EQ(gpu._get_gpu_usage(), 50.0);
}

}  // namespace
}  // namespace utils
