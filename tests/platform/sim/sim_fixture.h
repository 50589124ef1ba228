#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sim/machine.h"
#include "test_support/sandbox.h"

namespace sim_test {

// A fresh simulated PC in its own sandbox, and shortcuts to run commands on it.
class SimTest : public ::testing::Test {
 protected:
  void SetUp() override { machine_ = sim::Machine::fresh({.sandbox = sandbox_.path()}); }

  // Runs a command with a generous time-out and answers its output; a failed run fails the test.
  platform::CommandOutput run(const std::vector<std::string>& args) {
    const auto outcome = machine_->processes().run(args, std::chrono::minutes(10));
    EXPECT_TRUE(outcome) << "run failed: " << outcome.message;
    return outcome ? *outcome.output : platform::CommandOutput{-1, "", ""};
  }

  std::optional<platform::RegValue> read(platform::Hive hive, const std::string& path,
                                         const std::string& name) {
    const auto result = machine_->raw_registry().read(hive, path, name);
    if (!result.ok()) return std::nullopt;
    return result.value;
  }

  // Writes a batch file into the user's temporary folder and answers its Windows path.
  std::string write_batch(const std::string& name, const std::string& content) {
    const std::string path = R"(C:\Users\gamer\AppData\Local\Temp\)" + name;
    EXPECT_TRUE(machine_->files().write_file(path, content));
    return path;
  }

  test_support::Sandbox sandbox_;
  std::unique_ptr<sim::Machine> machine_;
};

}  // namespace sim_test
