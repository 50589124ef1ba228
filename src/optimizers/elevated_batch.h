#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/registry.h"

namespace optimizers {

// A value handed to the registry write: a whole number, a text or bytes.
using RegistryWriteValue = std::variant<std::int64_t, std::string, std::vector<std::uint8_t>>;

struct PendingWrite {
  std::string path;  // relative to HKLM
  std::string value_name;
  RegistryWriteValue value;
  platform::RegType type = platform::RegType::sz;
};

struct PendingDelete {
  std::string path;  // relative to HKLM
  std::string value_name;
};

// What became of a leading step: pending until the batch that carried it has ended.
enum class StepState { pending, succeeded, failed, not_run };

// A command that runs before every other line of its batch, for work that must precede the
// changes (a restore point), with the state the flush reports back.
struct LeadingStep {
  std::string cmd;
  std::chrono::seconds allowance{0};  // added to the wait for the batch
  std::shared_ptr<std::atomic<StepState>> state = std::make_shared<std::atomic<StepState>>();
};

// What the elevated batch will run, in the order of queuing within each kind.
struct PendingOperations {
  std::vector<LeadingStep> leading;
  std::vector<PendingWrite> writes;
  std::vector<PendingDelete> deletes;
  std::vector<std::string> cmds;
  std::vector<std::string> scripts;

  [[nodiscard]] bool empty() const noexcept {
    return leading.empty() && writes.empty() && deletes.empty() && cmds.empty() && scripts.empty();
  }
  [[nodiscard]] std::size_t size() const noexcept {
    return leading.size() + writes.size() + deletes.size() + cmds.size() + scripts.size();
  }
};

// `text` as one argument that the command interpreter of a batch file passes on unchanged:
// quoted by the C runtime's rules, then every character cmd would act on escaped.
[[nodiscard]] std::string batch_literal_argument(std::string_view text);

// False for a text that no batch line can carry (a line break or NUL inside it).
[[nodiscard]] bool fits_batch_line(std::string_view text) noexcept;

// The batch lines for `ops`, without the first and last line: leading steps, writes, deletes,
// commands, scripts, whatever the order of queuing was.
[[nodiscard]] std::vector<std::string> build_batch_lines(const PendingOperations& ops);

// The whole batch file: "@echo off", the code-page switch when a line is not ASCII, the
// lines, and the self-delete, with CRLF line ends. With `signals_end`, the line before the
// self-delete deletes the file "{batch}.run", so that its absence tells the batch has run.
// Leading step i deletes "{batch}.step{i}" when it succeeds.
[[nodiscard]] std::string build_batch_file(const PendingOperations& ops, bool signals_end = false);

// The file whose absence after the batch tells that leading step `index` succeeded.
[[nodiscard]] std::string step_signal_path(std::string_view batch_path, std::size_t index);

// The PowerShell -EncodedCommand form of a script: Base64 of its UTF-16LE bytes.
[[nodiscard]] std::string encode_powershell(std::string_view script);

// PowerShell text that starts the batch elevated and waits for it.
[[nodiscard]] std::string elevated_start_command(std::string_view bat_path);

}  // namespace optimizers
