#include "utils/folder_sizes.h"

#include <algorithm>

#include "utils/encoding.h"

namespace utils {
namespace {

std::string folded(std::string_view place) {
  std::string path = ascii_lower(place);
  while (path.size() > 3 && path.back() == '\\') path.pop_back();
  return path;
}

// `inner` is `outer` or lies below it; both folded.
bool within(const std::string& inner, const std::string& outer) {
  if (!inner.starts_with(outer)) return false;
  return inner.size() == outer.size() || outer.back() == '\\' || inner[outer.size()] == '\\';
}

}  // namespace

FolderSum sum_folder(platform::FileSystem& files, const std::string& root,
                     const std::function<bool(std::uint64_t bytes)>& should_stop) {
  FolderSum sum;
  const auto stop = [&] {
    sum.cut_short = should_stop && should_stop(sum.bytes);
    return sum.cut_short;
  };
  std::vector<std::string> pending{root};
  std::size_t seen = 0;
  while (!pending.empty()) {
    const std::string folder = std::move(pending.back());
    pending.pop_back();
    const auto entries = files.list_directory(folder);
    if (!entries) continue;
    const std::string prefix = folder.ends_with('\\') ? folder : folder + '\\';
    std::vector<std::string> below;
    for (const auto& entry : *entries) {
      if (++seen % kWalkCheckEvery == 0 && stop()) return sum;
      if (entry.kind == platform::EntryKind::directory) {
        below.push_back(prefix + entry.name);
      } else if (entry.kind == platform::EntryKind::file) {
        sum.bytes += files.file_size(prefix + entry.name).value_or(0);
      }
    }
    // Listed order, top down.
    pending.insert(pending.end(), below.rbegin(), below.rend());
    if (stop()) return sum;
  }
  return sum;
}

std::uint64_t sum_folders(platform::FileSystem& files, const std::vector<std::string>& roots) {
  std::vector<std::pair<std::string, std::string>> places;  // (folded final path, final path)
  for (const auto& root : roots) {
    if (!files.is_directory(root)) continue;
    const auto place = files.final_path(root);
    if (!place) continue;
    places.emplace_back(folded(*place), *place);
  }
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < places.size(); ++i) {
    const auto covered = [&](std::size_t j) {
      if (j == i) return false;
      // Equal places: only the first is walked; a place inside another is walked with it.
      const bool same = places[j].first == places[i].first;
      return same ? j < i : within(places[i].first, places[j].first);
    };
    bool skip = false;
    for (std::size_t j = 0; j < places.size() && !skip; ++j) skip = covered(j);
    if (!skip) total += sum_folder(files, places[i].second).bytes;
  }
  return total;
}

}  // namespace utils
