#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace utils {

struct FolderSum {
  std::uint64_t bytes = 0;
  bool cut_short = false;  // the walk stopped at its bound; `bytes` is a lower bound
};

// How often a walk asks whether to stop, in entries, besides after each folder.
inline constexpr std::size_t kWalkCheckEvery = 256;

// Adds up the sizes of the files below `root`, folder by folder, skipping files whose size
// cannot be read. Links and junctions are never followed, so no file is reached twice and no
// walk leaves `root`. `should_stop` (given the bytes so far) is asked after each folder and
// every kWalkCheckEvery entries; a true answer ends the walk.
[[nodiscard]] FolderSum sum_folder(
    platform::FileSystem& files, const std::string& root,
    const std::function<bool(std::uint64_t bytes)>& should_stop = {});

// The sum over several folders, each walked once: folders are compared by the place they lead
// to, and one that lies inside another is counted with it. Folders that do not exist add
// nothing.
[[nodiscard]] std::uint64_t sum_folders(platform::FileSystem& files,
                                        const std::vector<std::string>& roots);

}  // namespace utils
