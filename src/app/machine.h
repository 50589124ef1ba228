#pragma once

#include <filesystem>
#include <memory>

#include "platform/windows.h"

namespace app {

// The PC the program tunes: the real one on Windows; elsewhere the simulated PC whose state
// file and sandbox folder live in the data folder.
class Machine {
 public:
  explicit Machine(const std::filesystem::path& data_dir);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  [[nodiscard]] platform::Windows& windows();
  // Keeps the simulated PC's state for the next start; nothing to do on Windows.
  void save();
  // Ends the simulated programs started under the program's own process, as ending the
  // program's process tree does on Windows; nothing to do on Windows, where the real tree ends.
  void end_own_children();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace app
