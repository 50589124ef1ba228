#pragma once

#include <optional>
#include <string_view>

#include "platform/shortcuts.h"

namespace win32 {

// Shell links through the shell's link object (IShellLinkW) saved and loaded by IPersistFile.
class Shortcuts final : public platform::Shortcuts {
 public:
  [[nodiscard]] platform::ShortcutResult save_shortcut(std::string_view link_path,
                                                       const platform::Shortcut& shortcut) override;
  [[nodiscard]] std::optional<platform::Shortcut> read_shortcut(
      std::string_view link_path) override;
};

}  // namespace win32
