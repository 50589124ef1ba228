#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "optimizers/optimizer.h"
#include "platform/sim/machine.h"
#include "test_support/sandbox.h"
#include "test_support/switch_rows.h"
#include "utils/registry.h"
#include "utils/windows_version.h"

namespace test_support {

// A fresh simulated gaming PC (standard user unless a test says otherwise) and an engine on it.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    machine_ = sim::Machine::fresh({.sandbox = sandbox_.path()});
    version_ = std::make_unique<utils::WindowsVersion>(machine_->system());
    engine_ = std::make_unique<optimizers::Torvane>(*machine_, *version_, timer_resolver());
    ASSERT_FALSE(optimizers::SystemAccess::has_pending_elevated());
  }

  void TearDown() override {
    // The elevation queues are process-wide: leave them empty for the next test.
    machine_->set_prompt({sim::PromptAnswer::decline});
    (void)engine_->_flush_elevated_operations();
  }

  virtual optimizers::TimerResolver* timer_resolver() { return nullptr; }

  std::optional<platform::RegValue> read(platform::Hive hive, const std::string& path,
                                         const std::string& name) {
    return utils::read_registry(machine_->raw_registry(), hive, path, name);
  }

  Sandbox sandbox_;
  std::unique_ptr<sim::Machine> machine_;
  std::unique_ptr<utils::WindowsVersion> version_;
  std::unique_ptr<optimizers::Torvane> engine_;
};

}  // namespace test_support
