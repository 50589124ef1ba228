#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/windows.h"
#include "utils/booster/booster_tables.h"

namespace booster {

// The game folders found on this machine, in the order of their sources: the launchers'
// registry keys and files, then the fallback folders. A folder is listed when it exists, once
// per exact text. A source that fails adds nothing. The in-app booster reads more launchers
// and one more fallback folder than the background program.
[[nodiscard]] std::vector<std::string> get_game_directories_from_registry(
    platform::Windows& windows, Engine engine);

// The list one program builds at its first use and keeps until it ends.
class GameFolders {
 public:
  GameFolders(platform::Windows& windows, Engine engine) : windows_(windows), engine_(engine) {}

  [[nodiscard]] const std::vector<std::string>& get_game_directories();

 private:
  platform::Windows& windows_;
  const Engine engine_;
  std::once_flag discovered_;
  std::vector<std::string> folders_;  // written once, under discovered_
};

}  // namespace booster
