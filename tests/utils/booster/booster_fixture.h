/*
 * Gives booster tests a simulated PC of their own, with helpers that create folders, files and
 * registry values by Windows paths.
 */
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/sim/machine.h"
#include "test_support/sandbox.h"

namespace booster_test {

// A fresh simulated PC with shortcuts for the files and keys of game launchers.
class BoosterTest : public ::testing::Test {
 protected:
  void make_folder(const std::string& path) { machine_->sandbox().make_directories(path); }

  void write_file(const std::string& path, const std::string& text) {
    // The parent folder is made first: for C:\A\b.txt that is C:\A. The path must contain a
    // backslash, or the whole of it would become a folder.
    make_folder(path.substr(0, path.find_last_of('\\')));
    ASSERT_TRUE(machine_->files().write_file(path, text));
  }

  void set_value(platform::Hive hive, const std::string& key, const std::string& name,
                 const std::string& value) {
    ASSERT_EQ(machine_->raw_registry().write(hive, key, name, platform::RegValue::sz(value)),
              platform::RegStatus::ok);
  }

  // Declared before machine_, which lives in this directory and so is destroyed first.
  test_support::Sandbox sandbox_;
  std::unique_ptr<sim::Machine> machine_ = sim::Machine::fresh({.sandbox = sandbox_.path()});
};

}  // namespace booster_test
