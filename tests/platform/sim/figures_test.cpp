// The simulated PC's live figures: load counters, drive C:, the GPU as its tools report it, the
// service list, file sizes and resolved paths.
#include <algorithm>

#include "sim_fixture.h"

namespace sim_test {
namespace {

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
// With noheader and nounits the tool prints the bare number, which is why the test below expects
// just "7" and a line end.
const std::vector<std::string> kGpuQuery = {"nvidia-smi", "--query-gpu=utilization.gpu",
                                            "--format=csv,noheader,nounits"};

TEST_F(SimTest, LoadFiguresAreSettableAndFailWhenAbsent) {
  machine_->set_physical_memory(16 * kGiB);
  // Asking for 20 GiB on a 16 GiB machine is capped at 16 when the figure is read.
  machine_->figures().set_available_memory(20 * kGiB);
  EXPECT_EQ(machine_->load().memory()->available_bytes, 16 * kGiB) << "never above the total";
  // Clearing the memory figure makes only that reading fail; disk usage still answers, for C: in
  // either case and with or without the backslash, but not for D:.
  machine_->figures().set_available_memory(std::nullopt);
  EXPECT_FALSE(machine_->load().memory());
  EXPECT_TRUE(machine_->load().disk_usage("C:\\"));
  EXPECT_TRUE(machine_->load().disk_usage("c:"));
  EXPECT_FALSE(machine_->load().disk_usage("D:\\"));
}

TEST_F(SimTest, NvidiaToolComesAndGoesWithTheNvidiaAdapter) {
  EXPECT_EQ(run(kGpuQuery).out, "7\r\n");
  // Without a utilization figure the tool still starts but reports failure with exit code 9, which
  // differs from the tool being absent, as below.
  machine_->figures().set_nvidia_utilization(std::nullopt);
  const auto broken = run(kGpuQuery);
  EXPECT_EQ(broken.exit_code, 9);
  EXPECT_TRUE(broken.out.starts_with("NVIDIA-SMI has failed"));
  EXPECT_NE(run({"nvidia-smi", "--bogus"}).exit_code, 0);

  // Replacing the adapter removes nvidia-smi altogether, so the run yields an error and no output.
  // The driver description in the registry must follow the same change.
  machine_->set_display_adapters({"AMD Radeon RX 7800 XT"});
  const auto gone = machine_->processes().run(kGpuQuery, std::chrono::seconds(1));
  EXPECT_EQ(gone.error, platform::RunError::not_found);
  const auto description =
      read(platform::Hive::local_machine,
           R"(SYSTEM\CurrentControlSet\Control\Class\{4d36e968-e325-11ce-bfc1-08002be10318}\0000)",
           "DriverDesc");
  EXPECT_EQ(description, platform::RegValue::sz("AMD Radeon RX 7800 XT"));
}

TEST_F(SimTest, GpuEngineCountersFailWhenTheQueryFails) {
  std::string error;
  const auto counters = machine_->wmi().gpu_engine_counters(error);
  // Stops the test before an empty result is dereferenced.
  ASSERT_TRUE(counters);
  EXPECT_FALSE(counters->empty());
  // An empty setting stands for a failed query, which must also fill in the error text; an idle
  // GPU would be a different result.
  machine_->figures().set_gpu_engines(std::nullopt);
  EXPECT_FALSE(machine_->wmi().gpu_engine_counters(error));
  EXPECT_FALSE(error.empty());
}

TEST_F(SimTest, ServicesAreTheWin32ServicesWithTheirRunningState) {
  machine_->set_service_running("SysMain", true);
  machine_->set_service_running("Spooler", false);
  const auto services = machine_->system().services().value();
  const auto find = [&](std::string_view name) {
    // Returns an iterator into the local list, equal to its end when the name is absent, so each
    // lookup is asserted before its running flag is read.
    return std::ranges::find(services, std::string(name), &platform::ServiceEntry::name);
  };
  ASSERT_NE(find("SysMain"), services.end());
  EXPECT_TRUE(find("SysMain")->running);
  ASSERT_NE(find("Spooler"), services.end());
  EXPECT_FALSE(find("Spooler")->running);
}

TEST_F(SimTest, FileSizesAndPathsResolvedThroughJunctions) {
  auto& files = machine_->files();
  ASSERT_TRUE(files.write_file(R"(C:\Users\gamer\Documents\notes.txt)", "12345"));
  EXPECT_EQ(files.file_size(R"(c:\users\GAMER\documents\NOTES.TXT)"), 5u);
  // A directory has no size, which is reported as no value and not as 0.
  EXPECT_EQ(files.file_size(R"(C:\Users\gamer\Documents)"), std::nullopt);
  // The junction `documents link` in the temp folder leads to Documents, and the result takes the
  // stored spelling, not the one asked for. A path that doesn't exist resolves to nothing.
  EXPECT_EQ(files.final_path(R"(c:\users\gamer\appdata\local\temp\documents link\notes.txt)"),
            R"(C:\Users\gamer\Documents\notes.txt)");
  EXPECT_EQ(files.final_path("C:\\"), "C:\\");
  EXPECT_EQ(files.final_path(R"(C:\Nowhere)"), std::nullopt);
}

}  // namespace
}  // namespace sim_test
