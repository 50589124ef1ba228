#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform {

// The registry roots Torvane touches. Every access uses the 64-bit view.
enum class Hive {
  local_machine,
  current_user,
  users,
  classes_root,
};

// Value types, with the codes Windows gives them.
enum class RegType : std::uint32_t {
  none = 0,
  sz = 1,
  expand_sz = 2,
  binary = 3,
  dword = 4,
  multi_sz = 7,
  qword = 11,
};

// Texts are UTF-8 on this side of the interface; the backends convert.
using RegData = std::variant<std::uint32_t,               // dword
                             std::uint64_t,               // qword
                             std::string,                 // sz, expand_sz
                             std::vector<std::string>,    // multi_sz
                             std::vector<std::uint8_t>>;  // binary, none and unknown types

struct RegValue {
  RegType type = RegType::none;
  RegData data;

  static RegValue dword(std::uint32_t v) { return {RegType::dword, v}; }
  static RegValue qword(std::uint64_t v) { return {RegType::qword, v}; }
  static RegValue sz(std::string v) { return {RegType::sz, std::move(v)}; }
  static RegValue expand_sz(std::string v) { return {RegType::expand_sz, std::move(v)}; }
  static RegValue multi_sz(std::vector<std::string> v) { return {RegType::multi_sz, std::move(v)}; }
  static RegValue binary(std::vector<std::uint8_t> v) { return {RegType::binary, std::move(v)}; }

  // The value as the given C++ type, or absent when it is stored as another kind.
  template <class T>
  [[nodiscard]] std::optional<T> as() const {
    if (const T* v = std::get_if<T>(&data)) return *v;
    return std::nullopt;
  }

  bool operator==(const RegValue&) const = default;
};

enum class RegStatus {
  ok,
  not_found,      // key or value does not exist
  access_denied,  // refused by the access rights of the caller
  failed,         // any other operating-system error
};

[[nodiscard]] std::string_view to_string(RegStatus status) noexcept;

template <class T>
struct RegResult {
  RegStatus status = RegStatus::failed;
  T value{};

  [[nodiscard]] bool ok() const noexcept { return status == RegStatus::ok; }
};

struct NamedRegValue {
  std::string name;
  RegValue value;

  bool operator==(const NamedRegValue&) const = default;
};

// Key paths are relative to their hive, with backslashes ("SYSTEM\CurrentControlSet\...").
// Key and value names compare case-insensitively, as on Windows.
class Registry {
 public:
  virtual ~Registry() = default;

  [[nodiscard]] virtual RegResult<RegValue> read(Hive hive, std::string_view path,
                                                 std::string_view name) = 0;
  // Creates the key and its missing parents.
  [[nodiscard]] virtual RegStatus write(Hive hive, std::string_view path, std::string_view name,
                                        const RegValue& value) = 0;
  // Writes only into a key that exists already; a missing key is not_found.
  [[nodiscard]] virtual RegStatus write_existing(Hive hive, std::string_view path,
                                                 std::string_view name, const RegValue& value) = 0;
  // A missing value counts as deleted; a missing key is not_found.
  [[nodiscard]] virtual RegStatus delete_value(Hive hive, std::string_view path,
                                               std::string_view name) = 0;
  // Deletes a key with everything below it; a missing key is not_found.
  [[nodiscard]] virtual RegStatus delete_tree(Hive hive, std::string_view path) = 0;
  [[nodiscard]] virtual RegResult<std::vector<std::string>> subkeys(Hive hive,
                                                                    std::string_view path) = 0;
  [[nodiscard]] virtual RegResult<std::vector<NamedRegValue>> values(Hive hive,
                                                                     std::string_view path) = 0;
};

}  // namespace platform
