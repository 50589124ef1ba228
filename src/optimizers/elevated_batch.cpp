#include "optimizers/elevated_batch.h"

#include <algorithm>

#include <fmt/format.h>

#include "utils/encoding.h"

namespace optimizers {
namespace {

// C runtime argument quoting: backslashes are doubled only where they precede a quote.
std::string crt_quote(std::string_view text) {
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (const char c : text) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      out.append(backslashes * 2 + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, '\\');
  out.push_back('"');
  return out;
}

// Inside a batch file `%` is doubled; every other special character takes a caret, quotes
// included, so that cmd never enters a quoted stretch and passes every character on.
std::string cmd_escape(std::string_view text) {
  constexpr std::string_view kSpecial = "^&|<>\"()";
  std::string out;
  for (const char c : text) {
    if (c == '%') {
      out += "%%";
    } else {
      if (kSpecial.find(c) != std::string_view::npos) out.push_back('^');
      out.push_back(c);
    }
  }
  return out;
}

std::string hex_bytes(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  for (const auto b : bytes) out += fmt::format("{:02x}", b);
  return out;
}

std::string write_line(const PendingWrite& write) {
  const bool dword = write.type == platform::RegType::dword;
  std::string data;
  if (const auto* number = std::get_if<std::int64_t>(&write.value)) {
    data = dword ? std::to_string(static_cast<std::uint32_t>(*number)) : std::to_string(*number);
  } else if (const auto* text = std::get_if<std::string>(&write.value)) {
    data = *text;
  } else {
    data = hex_bytes(std::get<std::vector<std::uint8_t>>(write.value));
  }
  if (!dword) data = batch_literal_argument(data);
  return fmt::format(R"(reg add "HKLM\{}" /v "{}" /t {} /d {} /f)", write.path, write.value_name,
                     dword ? "REG_DWORD" : "REG_SZ", data);
}

}  // namespace

std::string batch_literal_argument(std::string_view text) { return cmd_escape(crt_quote(text)); }

bool fits_batch_line(std::string_view text) noexcept {
  return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

std::vector<std::string> build_batch_lines(const PendingOperations& ops) {
  std::vector<std::string> lines;
  lines.reserve(ops.size());
  for (const auto& step : ops.leading) lines.push_back(step.cmd);
  for (const auto& write : ops.writes) lines.push_back(write_line(write));
  for (const auto& del : ops.deletes) {
    lines.push_back(fmt::format(R"(reg delete "HKLM\{}" /v "{}" /f)", del.path, del.value_name));
  }
  lines.insert(lines.end(), ops.cmds.begin(), ops.cmds.end());
  for (const auto& script : ops.scripts) {
    lines.push_back("powershell -ExecutionPolicy Bypass -EncodedCommand " +
                    encode_powershell(script));
  }
  return lines;
}

std::string build_batch_file(const PendingOperations& ops, bool signals_end) {
  const auto lines = build_batch_lines(ops);
  std::string file = "@echo off\r\n";
  // cmd reads a batch file in the console code page; UTF-8 text needs that page switched.
  const bool ascii = std::all_of(lines.begin(), lines.end(), [](const std::string& line) {
    return std::all_of(line.begin(), line.end(), [](char c) { return (c & 0x80) == 0; });
  });
  if (!ascii) file += "chcp 65001 >nul\r\n";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    file += lines[i];
    if (i < ops.leading.size()) file += fmt::format(" && del \"%~f0.step{}\"", i);
    file += "\r\n";
  }
  if (signals_end) file += "del \"%~f0.run\"\r\n";
  file += "del \"%~f0\"\r\n";
  return file;
}

std::string step_signal_path(std::string_view batch_path, std::size_t index) {
  return fmt::format("{}.step{}", batch_path, index);
}

std::string encode_powershell(std::string_view script) {
  return utils::base64_encode(utils::utf8_to_utf16le(script));
}

std::string elevated_start_command(std::string_view bat_path) {
  std::string quoted;
  for (const char c : bat_path) {
    quoted.push_back(c);
    if (c == '\'') quoted.push_back('\'');
  }
  return fmt::format(
      "Start-Process cmd.exe -ArgumentList '/c \"{}\"' -Verb RunAs -WindowStyle Hidden -Wait",
      quoted);
}

}  // namespace optimizers
