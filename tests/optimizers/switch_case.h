#pragma once

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "optimizers/elevated_batch.h"
#include "optimizers/system_access.h"
#include "test_support/engine_fixture.h"

namespace test_support {

// One switch of a page on the fresh simulated PC: its stock state, and what a standard user's
// apply does before and after the one elevation prompt of the run.
struct SwitchCase {
  std::string key;
  bool stock_in_force = false;
  bool user_applies = true;  // the standard user's apply answers true and ends in force
  std::size_t queued = 0;    // batch lines of that apply
  std::vector<std::string> queued_fragments;  // each is part of one of those lines
  bool in_force_before_prompt = false;
};

inline void PrintTo(const SwitchCase& c, std::ostream* os) { *os << c.key; }

inline std::string case_name(const ::testing::TestParamInfo<SwitchCase>& info) {
  std::string name = info.param.key;
  std::ranges::replace_if(
      name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
  return name;
}

inline std::vector<std::string> queued_lines() {
  return optimizers::build_batch_lines(optimizers::SystemAccess::pending_elevated());
}

inline bool has_line_with(const std::vector<std::string>& lines, const std::string& fragment) {
  return std::ranges::any_of(
      lines, [&](const std::string& line) { return line.find(fragment) != std::string::npos; });
}

// The table-driven checks of a family's switches.
class SwitchCaseTest : public EngineTest, public ::testing::WithParamInterface<SwitchCase> {
 protected:
  const optimizers::SwitchRow& row() { return row_of(GetParam().key); }
  bool probe() { return row().probe(*engine_); }

  void applies_and_restores_as_administrator() {
    const SwitchCase& c = GetParam();
    machine_->set_admin(true);
    EXPECT_EQ(probe(), c.stock_in_force);
    EXPECT_TRUE(row().applier(*engine_));
    EXPECT_TRUE(probe());
    EXPECT_TRUE(row().restorer(*engine_));
    EXPECT_FALSE(probe());
    EXPECT_FALSE(optimizers::SystemAccess::has_pending_elevated())
        << testing::PrintToString(queued_lines());
  }

  void standard_user_queues_until_one_prompt() {
    const SwitchCase& c = GetParam();
    EXPECT_EQ(row().applier(*engine_), c.user_applies);
    const auto lines = queued_lines();
    EXPECT_EQ(lines.size(), c.queued) << testing::PrintToString(lines);
    for (const auto& fragment : c.queued_fragments) {
      EXPECT_TRUE(has_line_with(lines, fragment)) << fragment;
    }
    EXPECT_EQ(probe(), c.in_force_before_prompt);
    EXPECT_TRUE(engine_->_flush_elevated_operations());
    EXPECT_EQ(machine_->prompts_shown(), c.queued > 0 ? 1 : 0);
    EXPECT_EQ(probe(), c.user_applies || c.stock_in_force);
    if (!c.user_applies) return;

    EXPECT_TRUE(row().restorer(*engine_));
    EXPECT_TRUE(engine_->_flush_elevated_operations());
    EXPECT_FALSE(probe());
  }
};

}  // namespace test_support
