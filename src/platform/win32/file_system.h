#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace win32 {

class FileSystem final : public platform::FileSystem {
 public:
  [[nodiscard]] bool is_file(std::string_view path) override;
  [[nodiscard]] bool is_directory(std::string_view path) override;
  [[nodiscard]] std::optional<std::uint64_t> file_size(std::string_view path) override;
  // GetFinalPathNameByHandleW without the "\\?\" prefix.
  [[nodiscard]] std::optional<std::string> final_path(std::string_view path) override;
  [[nodiscard]] std::optional<std::string> read_file(std::string_view path) override;
  // The temporary file lies beside the target, so the rename never crosses a volume.
  [[nodiscard]] bool write_file(std::string_view path, std::string_view data) override;
  [[nodiscard]] bool remove_file(std::string_view path) override;
  // Reparse points (junctions, symbolic links, mount points) count as links.
  [[nodiscard]] std::optional<std::vector<platform::DirEntry>> list_directory(
      std::string_view path) override;
  bool remove_tree(std::string_view path) override;
  [[nodiscard]] bool create_directories(std::string_view path) override;
  [[nodiscard]] bool remove_empty_directory(std::string_view path) override;
  [[nodiscard]] bool rename(std::string_view from, std::string_view to) override;
  // Held with read sharing only: while it is held others may read it, but nobody else may
  // write, rename or delete it.
  [[nodiscard]] std::unique_ptr<platform::HeldFile> create_held_file(
      std::string_view dir, std::string_view prefix, std::string_view suffix,
      std::string_view data) override;
};

}  // namespace win32
