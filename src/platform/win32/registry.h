/*
 * Reads, writes, deletes and lists registry keys and values behind the platform::Registry
 * interface. A caller names a key by hive and path, and a value also by its name; calls that fetch
 * data answer a RegResult, the others a RegStatus. The class declares no fields, so no key stays
 * selected between calls and each call names its key in full.
 */
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace win32 {

// The machine's registry through the Reg* API, always in the 64-bit view. Values are read as
// stored: REG_EXPAND_SZ texts are not expanded.
class Registry final : public platform::Registry {
 public:
  [[nodiscard]] platform::RegResult<platform::RegValue> read(platform::Hive hive,
                                                             std::string_view path,
                                                             std::string_view name) override;
  [[nodiscard]] platform::RegStatus write(platform::Hive hive, std::string_view path,
                                          std::string_view name,
                                          const platform::RegValue& value) override;
  // Takes the same arguments and answers the same type as `write`, so swapping the two still
  // compiles.
  [[nodiscard]] platform::RegStatus write_existing(platform::Hive hive, std::string_view path,
                                                   std::string_view name,
                                                   const platform::RegValue& value) override;
  [[nodiscard]] platform::RegStatus delete_value(platform::Hive hive, std::string_view path,
                                                 std::string_view name) override;
  [[nodiscard]] platform::RegStatus delete_tree(platform::Hive hive,
                                                std::string_view path) override;
  [[nodiscard]] platform::RegResult<std::vector<std::string>> subkeys(
      platform::Hive hive, std::string_view path) override;
  [[nodiscard]] platform::RegResult<std::vector<platform::NamedRegValue>> values(
      platform::Hive hive, std::string_view path) override;
};

}  // namespace win32
