// The Windows program itself: it sits beside this test, as beside the application.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/own_executable.h"
#include "platform/win32/machine.h"
#include "platform/win32/process_locks.h"
#include "utils/booster/service_control.h"

namespace auto_booster {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

class ServiceExeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(booster::stop_background_service(machine_));
    std::filesystem::remove(log_);
  }
  void TearDown() override { (void)booster::stop_background_service(machine_); }

  [[nodiscard]] std::string log() const {
    std::ifstream in(log_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // Waits until the log holds `line`, for at most a minute.
  bool logged(const std::string& line) const {
    for (int i = 0; i < 600; ++i) {
      if (log().find(line) != std::string::npos) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  platform::CommandOutput run(const std::vector<std::string>& args) {
    const auto outcome = machine_.processes().run(args, 60s);
    EXPECT_TRUE(outcome) << outcome.message;
    return outcome ? *outcome.output : platform::CommandOutput{-1, "", ""};
  }

  win32::Machine machine_;
  const std::filesystem::path folder_ = platform::own_executable().value().parent_path();
  const std::filesystem::path log_ = folder_ / "auto_booster_service.log";
  const std::string exe_ = (folder_ / "auto_booster_service.exe").string();
};

TEST_F(ServiceExeTest, OneCopyRunsUntilStoppedFromOutside) {
  ASSERT_FALSE(booster::is_service_running(machine_));
  const auto first = machine_.processes().start({exe_});
  ASSERT_TRUE(first);
  ASSERT_TRUE(logged("Starting WMI process monitor..."));
  EXPECT_TRUE(booster::is_service_running(machine_));

  // Without WMI events (Wine has none) the watcher says why and the program runs on.
  if (log().find("WMI monitor error: ") != std::string::npos) {
    EXPECT_TRUE(logged("WMI process monitor stopped"));
  }
  const auto second = run({exe_});
  EXPECT_EQ(second.exit_code, 1);
  EXPECT_THAT(log(), HasSubstr("Auto Game Booster Service is already running"));
  EXPECT_EQ(first->poll(), std::nullopt);

  const auto status = run({exe_, "--status"});
  EXPECT_EQ(status.exit_code, 0);
  EXPECT_THAT(status.out, HasSubstr("Auto Game Booster Service is"));

  EXPECT_TRUE(booster::stop_background_service(machine_));
  EXPECT_EQ(first->wait(10s), platform::WaitResult::exited);
  EXPECT_FALSE(booster::is_service_running(machine_));
}

TEST_F(ServiceExeTest, AnUnknownOptionIsRefusedWithItsUsage) {
  const auto refused = run({exe_, "--regsiter"});
  EXPECT_EQ(refused.exit_code, 2);
  EXPECT_THAT(refused.err, HasSubstr("unrecognized arguments: --regsiter"));
}

}  // namespace
}  // namespace auto_booster
