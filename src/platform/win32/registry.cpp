/*
 * Reads, writes, lists and deletes registry values and keys, working in the 64-bit view and
 * speaking UTF-8 to its callers. Each operation opens its key through open_key with rights chosen
 * for that task, and keeps no state for the next call. Data passes through decode_value on the way
 * out and encode_value on the way in, which translate between stored bytes and typed values.
 * Windows error codes are folded into a few statuses by status_of, and reads whose buffer proves
 * too small are repeated a limited number of times.
 */
#include "platform/win32/registry.h"

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <utility>

#include "platform/win32/handles.h"
#include "platform/win32/wide.h"

namespace win32 {
namespace {

using platform::Hive;
using platform::NamedRegValue;
using platform::RegResult;
using platform::RegStatus;
using platform::RegType;
using platform::RegValue;

// Names and data can change between a size query and the read that follows; a few rounds
// settle that.
constexpr int kReadAttempts = 8;

HKEY root_of(Hive hive) noexcept {
  switch (hive) {
    case Hive::local_machine:
      return HKEY_LOCAL_MACHINE;
    case Hive::current_user:
      return HKEY_CURRENT_USER;
    case Hive::users:
      return HKEY_USERS;
    case Hive::classes_root:
      return HKEY_CLASSES_ROOT;
  }
  return nullptr;
}

// A missing key and a missing value both come out as not_found; codes without a case of their own,
// ERROR_MORE_DATA among them, come out as failed.
RegStatus status_of(LSTATUS error) noexcept {
  switch (error) {
    case ERROR_SUCCESS:
      return RegStatus::ok;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return RegStatus::not_found;
    case ERROR_ACCESS_DENIED:
      return RegStatus::access_denied;
    default:
      return RegStatus::failed;
  }
}

struct OpenedKey {
  RegStatus status = RegStatus::failed;
  UniqueKey key;
};

enum class Disposition { open_only, create };

// KEY_WOW64_64KEY is added to each open, so a 32-bit build sees the same keys as a 64-bit one and
// is not redirected. A path that cannot be converted, or an unknown hive, returns the default
// OpenedKey, whose status is failed. With create, missing keys along the path are made too.
OpenedKey open_key(Hive hive, std::string_view path, REGSAM access, Disposition disposition) {
  const std::optional<std::wstring> wide_path = to_wide(path);
  const HKEY root = root_of(hive);
  if (!wide_path || root == nullptr) return {};
  OpenedKey opened;
  const REGSAM sam = access | KEY_WOW64_64KEY;
  const LSTATUS rc =
      disposition == Disposition::create
          ? ::RegCreateKeyExW(root, wide_path->c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, sam,
                              nullptr, opened.key.put(), nullptr)
          : ::RegOpenKeyExW(root, wide_path->c_str(), 0, sam, opened.key.put());
  opened.status = status_of(rc);
  return opened;
}

template <class Int>
Int little_endian(std::span<const std::uint8_t> bytes) noexcept {
  Int value = 0;
  // The first byte is the lowest: 10 01 00 00 in hex gives 0x110, which is 272. The caller must
  // supply at least sizeof(Int) bytes, as decode_value does by checking the size first.
  for (std::size_t i = 0; i < sizeof(Int); ++i) value |= static_cast<Int>(bytes[i]) << (8 * i);
  return value;
}

template <class Int>
std::vector<std::uint8_t> little_endian_bytes(Int value) {
  std::vector<std::uint8_t> bytes(sizeof(Int));
  for (std::size_t i = 0; i < sizeof(Int); ++i) {
    bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
  return bytes;
}

std::wstring utf16_of(std::span<const std::uint8_t> bytes) {
  // An odd last byte is dropped by the division: 5 bytes give 2 characters. Copying avoids reading
  // through a wchar_t pointer, for which the bytes may not be aligned.
  std::wstring text(bytes.size() / sizeof(wchar_t), L'\0');
  std::memcpy(text.data(), bytes.data(), text.size() * sizeof(wchar_t));
  return text;
}

// Texts are stored with one or more terminating NULs, or none when a writer left them out.
std::wstring_view without_terminators(std::wstring_view text) noexcept {
  while (!text.empty() && text.back() == L'\0') text.remove_suffix(1);
  return text;
}

// The list ends at the first empty string, as Windows reads it.
std::vector<std::string> split_multi_sz(std::wstring_view text) {
  std::vector<std::string> items;
  // With the trailing NULs gone, "a NUL b NUL NUL" becomes "a NUL b", and the last item is the one
  // with no NUL after it. An empty item in the middle stops the list: "a NUL NUL b" gives a alone.
  text = without_terminators(text);
  while (!text.empty()) {
    const std::size_t end = text.find(L'\0');
    const std::wstring_view item = text.substr(0, end);
    if (item.empty()) break;
    items.push_back(to_utf8(item));
    if (end == std::wstring_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return items;
}

// A number whose size does not match its type falls through to raw bytes under the same type, so
// its data is kept, but encode_value refuses such a pair when it is written back. A 2-byte
// REG_DWORD, for example, comes back as a two-element byte vector. Types without a case take the
// same way.
RegValue decode_value(DWORD type, std::span<const std::uint8_t> bytes) {
  const auto reg_type = static_cast<RegType>(type);
  switch (type) {
    case REG_DWORD:
      if (bytes.size() == 4) return {reg_type, little_endian<std::uint32_t>(bytes)};
      break;
    case REG_QWORD:
      if (bytes.size() == 8) return {reg_type, little_endian<std::uint64_t>(bytes)};
      break;
    case REG_SZ:
    case REG_EXPAND_SZ:
      return {reg_type, to_utf8(without_terminators(utf16_of(bytes)))};
    case REG_MULTI_SZ:
      return {reg_type, split_multi_sz(utf16_of(bytes))};
    default:
      break;
  }
  return {reg_type, std::vector<std::uint8_t>(bytes.begin(), bytes.end())};
}

// Adds the text and one NUL, two bytes per UTF-16 unit: "ab" takes 6 bytes, and an empty text
// takes 2.
void append_utf16(std::vector<std::uint8_t>& bytes, std::wstring_view text) {
  const auto* first = reinterpret_cast<const std::uint8_t*>(text.data());
  bytes.insert(bytes.end(), first, first + text.size() * sizeof(wchar_t));
  bytes.insert(bytes.end(), sizeof(wchar_t), 0);
}

std::optional<std::vector<std::uint8_t>> encode_text(const std::string* text) {
  if (text == nullptr) return std::nullopt;
  const std::optional<std::wstring> wide = to_wide(*text);
  if (!wide) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  append_utf16(bytes, *wide);
  return bytes;
}

// An empty item would end the list early for every reader, so it is left out.
std::optional<std::vector<std::uint8_t>> encode_multi_sz(const std::vector<std::string>* items) {
  if (items == nullptr) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  for (const std::string& item : *items) {
    const std::optional<std::wstring> wide = to_wide(item);
    if (!wide) return std::nullopt;
    if (!wide->empty()) append_utf16(bytes, *wide);
  }
  // The closing NUL of the list: items "a" and "b" take 4 + 4 + 2 = 10 bytes, an empty list just
  // 2.
  append_utf16(bytes, L"");
  return bytes;
}

// The stored bytes of `value`; absent when its data does not fit its type.
std::optional<std::vector<std::uint8_t>> encode_value(const RegValue& value) {
  switch (value.type) {
    case RegType::dword:
      if (const auto* v = std::get_if<std::uint32_t>(&value.data)) return little_endian_bytes(*v);
      return std::nullopt;
    case RegType::qword:
      if (const auto* v = std::get_if<std::uint64_t>(&value.data)) return little_endian_bytes(*v);
      return std::nullopt;
    case RegType::sz:
    case RegType::expand_sz:
      return encode_text(std::get_if<std::string>(&value.data));
    case RegType::multi_sz:
      return encode_multi_sz(std::get_if<std::vector<std::string>>(&value.data));
    default:
      if (const auto* v = std::get_if<std::vector<std::uint8_t>>(&value.data)) return *v;
      return std::nullopt;
  }
}

RegStatus set_value(HKEY key, std::string_view name, const RegValue& value) {
  const std::optional<std::vector<std::uint8_t>> bytes = encode_value(value);
  const std::optional<std::wstring> wide_name = to_wide(name);
  // RegSetValueExW takes the size as a DWORD, so larger data is refused here and not cut short by
  // the cast.
  if (!bytes || !wide_name || bytes->size() > MAXDWORD) return RegStatus::failed;
  return status_of(::RegSetValueExW(key, wide_name->c_str(), 0, static_cast<DWORD>(value.type),
                                    bytes->data(), static_cast<DWORD>(bytes->size())));
}

RegStatus write_with(Hive hive, std::string_view path, std::string_view name, const RegValue& value,
                     Disposition disposition) {
  // Checked before the key is opened, so that a value that cannot be encoded does not leave a
  // newly created key behind. set_value encodes it again for the actual write.
  if (!encode_value(value)) return RegStatus::failed;
  const OpenedKey opened = open_key(hive, path, KEY_SET_VALUE, disposition);
  if (opened.status != RegStatus::ok) return opened.status;
  return set_value(opened.key.get(), name, value);
}

struct KeySizes {
  DWORD max_value_name = 0;  // characters, without the NUL
  DWORD max_value_data = 0;  // bytes
};

std::optional<KeySizes> key_sizes(HKEY key) {
  KeySizes sizes;
  const LSTATUS rc =
      ::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         &sizes.max_value_name, &sizes.max_value_data, nullptr, nullptr);
  if (rc != ERROR_SUCCESS) return std::nullopt;
  return sizes;
}

// The path split into the key that holds the last component, and that component.
std::optional<std::pair<std::string_view, std::string_view>> split_parent(std::string_view path) {
  while (!path.empty() && path.back() == '\\') path.remove_suffix(1);
  const std::size_t slash = path.rfind('\\');
  if (slash == std::string_view::npos) {
    if (path.empty()) return std::nullopt;
    return std::pair{std::string_view(), path};
  }
  return std::pair{path.substr(0, slash), path.substr(slash + 1)};
}

}  // namespace

RegResult<RegValue> Registry::read(Hive hive, std::string_view path, std::string_view name) {
  const OpenedKey opened = open_key(hive, path, KEY_QUERY_VALUE, Disposition::open_only);
  if (opened.status != RegStatus::ok) return {opened.status};
  const std::optional<std::wstring> wide_name = to_wide(name);
  if (!wide_name) return {RegStatus::failed};

  // A first guess that saves a size query for short values. When it is too small, size comes back
  // with the bytes needed and the read is repeated with a larger buffer; if the value keeps
  // growing in between, the loop gives up with failed after kReadAttempts rounds.
  std::vector<std::uint8_t> data(256);
  for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
    DWORD type = REG_NONE;
    DWORD size = static_cast<DWORD>(data.size());
    const LSTATUS rc = ::RegQueryValueExW(opened.key.get(), wide_name->c_str(), nullptr, &type,
                                          data.data(), &size);
    if (rc == ERROR_MORE_DATA) {
      data.resize(size);
      continue;
    }
    if (rc != ERROR_SUCCESS) return {status_of(rc)};
    return {RegStatus::ok, decode_value(type, std::span(data).first(size))};
  }
  return {RegStatus::failed};
}

RegStatus Registry::write(Hive hive, std::string_view path, std::string_view name,
                          const RegValue& value) {
  return write_with(hive, path, name, value, Disposition::create);
}

RegStatus Registry::write_existing(Hive hive, std::string_view path, std::string_view name,
                                   const RegValue& value) {
  return write_with(hive, path, name, value, Disposition::open_only);
}

RegStatus Registry::delete_value(Hive hive, std::string_view path, std::string_view name) {
  const OpenedKey opened = open_key(hive, path, KEY_SET_VALUE, Disposition::open_only);
  if (opened.status != RegStatus::ok) return opened.status;
  const std::optional<std::wstring> wide_name = to_wide(name);
  if (!wide_name) return RegStatus::failed;
  const RegStatus status = status_of(::RegDeleteValueW(opened.key.get(), wide_name->c_str()));
  // A value that is already gone counts as deleted, while a missing key is reported as not_found
  // above.
  return status == RegStatus::not_found ? RegStatus::ok : status;
}

RegStatus Registry::delete_tree(Hive hive, std::string_view path) {
  const auto parts = split_parent(path);
  if (!parts) return RegStatus::failed;  // never a whole hive
  const std::optional<std::wstring> leaf = to_wide(parts->second);
  if (!leaf) return RegStatus::failed;
  const OpenedKey parent = open_key(
      hive, parts->first, DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | KEY_SET_VALUE,
      Disposition::open_only);
  if (parent.status != RegStatus::ok) return parent.status;

  const RegStatus status = status_of(::RegDeleteTreeW(parent.key.get(), leaf->c_str()));
  if (status != RegStatus::ok) return status;
  // RegDeleteTreeW empties the key and normally removes it; remove it in the 64-bit view when
  // it is still there.
  const RegStatus removed =
      status_of(::RegDeleteKeyExW(parent.key.get(), leaf->c_str(), KEY_WOW64_64KEY, 0));
  return removed == RegStatus::not_found ? RegStatus::ok : removed;
}

RegResult<std::vector<std::string>> Registry::subkeys(Hive hive, std::string_view path) {
  const OpenedKey opened =
      open_key(hive, path, KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE, Disposition::open_only);
  if (opened.status != RegStatus::ok) return {opened.status};

  std::vector<std::string> names;
  std::wstring name(256, L'\0');  // key names are at most 255 characters
  for (DWORD index = 0;;) {
    // Goes in as the room in the buffer, NUL included, and comes out as the length without it, so
    // it is set again for each call.
    DWORD length = static_cast<DWORD>(name.size());
    const LSTATUS rc = ::RegEnumKeyExW(opened.key.get(), index, name.data(), &length, nullptr,
                                       nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    // The same index is tried again after doubling, so no name is skipped. The buffer grows from
    // 256 to at most 32768; beyond that the error ends the listing.
    if (rc == ERROR_MORE_DATA && name.size() < 32768) {
      name.resize(name.size() * 2);
      continue;
    }
    if (rc != ERROR_SUCCESS) return {status_of(rc)};
    names.push_back(to_utf8(std::wstring_view(name.data(), length)));
    ++index;
  }
  return {RegStatus::ok, std::move(names)};
}

RegResult<std::vector<NamedRegValue>> Registry::values(Hive hive, std::string_view path) {
  const OpenedKey opened = open_key(hive, path, KEY_QUERY_VALUE, Disposition::open_only);
  if (opened.status != RegStatus::ok) return {opened.status};

  std::vector<NamedRegValue> values;
  std::wstring name;
  std::vector<std::uint8_t> data;
  int resizes = 0;
  for (DWORD index = 0;;) {
    // Sizes are asked for on the first pass and after a buffer proved too small; the added 1
    // leaves room for the name's NUL and keeps the data buffer from being empty.
    if (name.empty() || resizes > 0) {
      const std::optional<KeySizes> sizes = key_sizes(opened.key.get());
      if (!sizes) return {RegStatus::failed};
      name.resize(sizes->max_value_name + 1);
      data.resize(sizes->max_value_data + 1);
    }
    DWORD name_length = static_cast<DWORD>(name.size());
    DWORD size = static_cast<DWORD>(data.size());
    DWORD type = REG_NONE;
    const LSTATUS rc = ::RegEnumValueW(opened.key.get(), index, name.data(), &name_length, nullptr,
                                       &type, data.data(), &size);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    // Retries stay at the same index and are counted per value, as success sets resizes back to 0.
    // The eighth ERROR_MORE_DATA in a row fails the whole listing, without the values read so far.
    if (rc == ERROR_MORE_DATA && ++resizes < kReadAttempts) continue;
    if (rc != ERROR_SUCCESS) return {status_of(rc)};
    values.push_back({to_utf8(std::wstring_view(name.data(), name_length)),
                      decode_value(type, std::span(data).first(size))});
    resizes = 0;
    ++index;
  }
  return {RegStatus::ok, std::move(values)};
}

}  // namespace win32
