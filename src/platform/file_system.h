#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A file created new and held open so that no other process can write, rename or delete it
// while it is held; others may still read it. Ending the owner releases it.
class HeldFile {
 public:
  virtual ~HeldFile() = default;
  [[nodiscard]] virtual const std::string& path() const = 0;
};

enum class EntryKind {
  file,
  directory,
  link,  // a symbolic link or junction (any reparse point), to a file or a folder
};

struct DirEntry {
  std::string name;
  EntryKind kind = EntryKind::file;

  bool operator==(const DirEntry&) const = default;
};

// Files in Windows locations, named by Windows paths ("C:\Users\...") in UTF-8.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  [[nodiscard]] virtual bool is_file(std::string_view path) = 0;
  [[nodiscard]] virtual bool is_directory(std::string_view path) = 0;
  // The size of a file in bytes; absent when it is no file or cannot be read.
  [[nodiscard]] virtual std::optional<std::uint64_t> file_size(std::string_view path) = 0;
  // The path with every link and junction on the way resolved, as Windows names the place it
  // leads to; absent when nothing is there.
  [[nodiscard]] virtual std::optional<std::string> final_path(std::string_view path) = 0;
  [[nodiscard]] virtual std::optional<std::string> read_file(std::string_view path) = 0;
  // Writes the whole file through a temporary file and a rename.
  [[nodiscard]] virtual bool write_file(std::string_view path, std::string_view data) = 0;
  [[nodiscard]] virtual bool remove_file(std::string_view path) = 0;
  // The entries directly inside a folder, in the order the file system lists them; absent
  // when it cannot be listed.
  [[nodiscard]] virtual std::optional<std::vector<DirEntry>> list_directory(
      std::string_view path) = 0;
  // Deletes a folder with everything below it, going on past what cannot be deleted; a link,
  // at the top or inside, is removed as a link and never followed. True when nothing is left.
  virtual bool remove_tree(std::string_view path) = 0;
  // Creates the folder and its missing parents; true when it exists afterwards.
  [[nodiscard]] virtual bool create_directories(std::string_view path) = 0;
  // Removes a folder only while it is empty; false when it holds anything, is missing or is
  // refused.
  [[nodiscard]] virtual bool remove_empty_directory(std::string_view path) = 0;
  // Renames a file or folder; fails when `to` exists.
  [[nodiscard]] virtual bool rename(std::string_view from, std::string_view to) = 0;
  // Creates "{dir}\{prefix}{random}{suffix}" (never an existing file or link), writes `data`
  // and keeps it held; absent on failure.
  [[nodiscard]] virtual std::unique_ptr<HeldFile> create_held_file(std::string_view dir,
                                                                   std::string_view prefix,
                                                                   std::string_view suffix,
                                                                   std::string_view data) = 0;
};

}  // namespace platform
