#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace optimizers {

// Readings of command-line tools' output that hold in every display language: numbers, GUIDs
// and XML element names, never a localised word. Console tools write the OEM code page; every
// token read here is ASCII, and no byte of a double-byte character is a digit, '=', '<' or '0'
// before 'x', so the bytes are read as they come.

// The current plugged-in (AC) index of `setting_guid` in the output of `powercfg /query`: in the
// block of that setting (up to the next GUID), the last two "0x" numbers are the AC and DC
// indexes, as a ranged setting first lists its minimum, maximum and increment with "0x" and the
// possible indexes of a choice have none. Absent when the output holds no such block.
[[nodiscard]] std::optional<std::uint64_t> parse_ac_index(std::string_view output,
                                                          std::string_view setting_guid);

// The number after "{name} =" (the name in any case) in the output of
// `fsutil behavior query {name}`.
[[nodiscard]] std::optional<std::uint32_t> parse_fsutil_number(std::string_view output,
                                                               std::string_view name);

// Whether the task that `schtasks /Query /XML` printed is enabled: the element
// Task/Settings/Enabled, absent meaning enabled (a trigger's own Enabled does not count). Absent
// when the text holds no task.
[[nodiscard]] std::optional<bool> task_xml_enabled(std::string_view xml);

// The trimmed non-empty lines of UTF-8 output, a leading byte-order mark dropped; a line that
// is not valid UTF-8 goes to `skipped` instead.
[[nodiscard]] std::vector<std::string> utf8_lines(std::string_view output,
                                                  std::vector<std::string>& skipped);

}  // namespace optimizers
