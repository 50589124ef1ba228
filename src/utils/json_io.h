#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace utils {

// The program's JSON files as they are written: two-space indent, one key per line, keys in the
// order of the value, every character outside ASCII as a \u escape, no line end after the last
// brace. Invalid UTF-8 in a text becomes U+FFFD instead of failing.
[[nodiscard]] std::string dump_json(const nlohmann::ordered_json& value);

// One line in the form of a request body: ", " between items, ": " after keys, keys in the
// order of the value, every character outside ASCII as a \u escape.
[[nodiscard]] std::string dump_json_line(const nlohmann::ordered_json& value);

// Points of a whole-file write where a test can stop it, as a crash or a forced end would.
enum class WriteStage {
  temp_partly_written,  // half of the data is in the temporary file
  temp_written,         // the temporary file is complete and closed, not yet renamed
};
// Answers true to stop the write at that stage.
using WriteStop = std::function<bool(WriteStage)>;

// Writes `data` to a new temporary file beside `file` and renames it over `file`, so the file is
// at every moment either the old one or the new one, whole. On failure `error` gets the reason.
bool write_file_atomically(const std::filesystem::path& file, std::string_view data,
                           std::string* error = nullptr, const WriteStop& stop = {});

// dump_json, or dump_json_line for `JsonLayout::line`, written through write_file_atomically.
enum class JsonLayout { indented, line };
bool write_json_file(const std::filesystem::path& file, const nlohmann::ordered_json& value,
                     std::string* error = nullptr, JsonLayout layout = JsonLayout::indented,
                     const WriteStop& stop = {});

struct JsonFile {
  enum class Status { ok, missing, unreadable, malformed };

  Status status = Status::missing;
  nlohmann::ordered_json value;  // the parsed content when ok
  std::string error;             // why it is unreadable or malformed
};

// Reads a UTF-8 JSON file, a leading byte-order mark allowed. Never throws.
[[nodiscard]] JsonFile read_json_file(const std::filesystem::path& file);

// One key of a JSON object; a missing key, a value of another type or a value that is not an
// object all answer absent.
[[nodiscard]] std::optional<bool> json_bool(const nlohmann::ordered_json& object,
                                            std::string_view key);
[[nodiscard]] std::optional<std::string> json_string(const nlohmann::ordered_json& object,
                                                     std::string_view key);
[[nodiscard]] std::optional<double> json_number(const nlohmann::ordered_json& object,
                                                std::string_view key);

}  // namespace utils
