#include "platform/win32/system_load.h"

#include <windows.h>

#include <objbase.h>

#include <algorithm>
#include <thread>

#include <gtest/gtest.h>

#include "platform/win32/file_system.h"
#include "platform/win32/system_info.h"
#include "platform/win32/wmi.h"
#include "test_support.h"

namespace win32 {
namespace {

TEST(SystemLoadTest, ProcessorTimesGrowAndIdleIsPartOfTheTotal) {
  SystemLoad load;
  const auto before = load.cpu_times();
  ASSERT_TRUE(before.has_value());
  EXPECT_LE(before->idle, before->total);
  // Keep a processor busy until the counters move on (they tick every 10-16 ms).
  std::optional<platform::CpuTimes> after;
  const ULONGLONG start = ::GetTickCount64();
  do {
    after = load.cpu_times();
  } while (after && after->total == before->total && ::GetTickCount64() - start < 2000);
  ASSERT_TRUE(after.has_value());
  EXPECT_GT(after->total, before->total);
  EXPECT_GE(after->idle, before->idle);
  EXPECT_LE(after->idle, after->total);
}

TEST(SystemLoadTest, AvailableMemoryIsPartOfThePhysicalMemory) {
  SystemLoad load;
  const auto memory = load.memory();
  ASSERT_TRUE(memory.has_value());
  EXPECT_GT(memory->available_bytes, 0u);
  EXPECT_LT(memory->available_bytes, memory->total_bytes);
}

TEST(SystemLoadTest, DriveCIsRead) {
  SystemLoad load;
  EXPECT_EQ(SystemInfo().total_physical_memory(), load.memory()->total_bytes);
  const auto disk = load.disk_usage("C:\\");
  ASSERT_TRUE(disk);
  EXPECT_GT(disk->total_bytes, 0u);
  EXPECT_LE(disk->free_bytes, disk->total_bytes);
  EXPECT_FALSE(load.disk_usage("Q:\\")) << "no such drive";
}

TEST(WmiTest, GpuEngineQueryAnswersOrSaysWhyNot) {
  Wmi wmi;
  std::string error;
  const auto counters = wmi.gpu_engine_counters(error);
  if (!counters) {
    EXPECT_FALSE(error.empty());  // Wine: the class does not exist
    RecordProperty("wmi_error", error);
  } else {
    for (const auto& counter : *counters) EXPECT_LE(counter.utilization_percentage, 100u);
  }
  // From a thread that is already in a single-threaded apartment, as a UI thread is.
  std::thread([&] {
    ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    std::string again;
    EXPECT_EQ(wmi.gpu_engine_counters(again).has_value(), counters.has_value()) << again;
    ::CoUninitialize();
  }).join();
}

TEST(SystemInfoServicesTest, ServicesAreListedWithTheirStatus) {
  const auto services = SystemInfo().services();
  ASSERT_TRUE(services);
  EXPECT_FALSE(services->empty());
  EXPECT_TRUE(std::ranges::any_of(*services, [](const platform::ServiceEntry& s) {
    return s.running;
  })) << "at least the service control manager's own services run";
}

TEST(FileFactsTest, SizeAndFinalPath) {
  testing::ScratchDir dir;
  FileSystem files;
  const std::string file = dir.file("sized.bin");
  ASSERT_TRUE(files.write_file(file, std::string(1234, 'x')));
  EXPECT_EQ(files.file_size(file), 1234u);
  EXPECT_EQ(files.file_size(dir.path()), std::nullopt) << "a folder has no file size";
  EXPECT_EQ(files.file_size(dir.file("missing")), std::nullopt);

  const auto place = files.final_path(dir.path() + "\\.\\sized.bin");
  ASSERT_TRUE(place);
  EXPECT_FALSE(place->starts_with("\\\\?\\"));
  EXPECT_EQ(files.file_size(*place), 1234u);
  EXPECT_EQ(files.final_path(dir.file("missing")), std::nullopt);
}

}  // namespace
}  // namespace win32
