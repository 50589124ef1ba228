#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// What a shell link (.lnk) holds.
struct Shortcut {
  std::string target;
  std::string arguments;
  std::string working_directory;
  std::string description;
  std::string icon_path;  // empty: the target's own icon
  int icon_index = 0;

  bool operator==(const Shortcut&) const = default;
};

struct ShortcutResult {
  bool ok = false;
  std::string message;  // why it failed
};

// Shell links, made and read through the shell's link object (IShellLinkW with IPersistFile):
// every path and text is a property of the object, never part of a script or a command.
class Shortcuts {
 public:
  virtual ~Shortcuts() = default;
  // Creates or replaces the link file.
  [[nodiscard]] virtual ShortcutResult save_shortcut(std::string_view link_path,
                                                     const Shortcut& shortcut) = 0;
  // Absent when the file is no link that can be read.
  [[nodiscard]] virtual std::optional<Shortcut> read_shortcut(std::string_view link_path) = 0;
};

}  // namespace platform
