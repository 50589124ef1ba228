#include "optimizers/system_access.h"

#include <atomic>
#include <charconv>
#include <memory>
#include <mutex>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "utils/encoding.h"
#include "utils/logging.h"

namespace optimizers {

std::shared_ptr<spdlog::logger> logger() { return utils::get_logger("optimizers.optimizer"); }

namespace {

using platform::RegStatus;
using platform::RegType;
using platform::RegValue;

// A write that waits for the elevated batch to succeed.
struct DeferredWrite {
  Hive hive;
  std::string path;
  std::string value_name;
  RegistryWriteValue value;
  RegType type;
};

PendingOperations _pending;                  // the four elevation queues
std::vector<DeferredWrite> _after_batch;     // written once the batch has run
std::mutex _pending_lock;                    // guards _pending and _after_batch
std::atomic<std::size_t> _pending_count{0};  // entries in both, for the unlocked test

// A batch whose elevated run outlived the wait: held, so no other process can change the lines
// the elevated interpreter has yet to read, with the writes that wait for its end, which the
// batch signals by deleting `end_signal`.
struct OutlivedBatch {
  std::unique_ptr<platform::HeldFile> file;
  std::string end_signal;  // empty: nothing waits, the file stays held until the process ends
  std::vector<DeferredWrite> after_batch;
};

std::vector<OutlivedBatch> _outlived_batches;
std::mutex _outlived_lock;  // guards _outlived_batches

constexpr std::chrono::milliseconds kBatchWait = TIMEOUT_POWERSHELL * 2;
constexpr std::string_view kServicesKey = "SYSTEM\\CurrentControlSet\\Services\\";

RegType default_type(const RegistryWriteValue& value) {
  return std::holds_alternative<std::int64_t>(value) ? RegType::dword : RegType::sz;
}

// Absent for a text forced to REG_DWORD that holds no number.
std::optional<RegValue> to_reg_value(const RegistryWriteValue& value, RegType type) {
  if (const auto* number = std::get_if<std::int64_t>(&value)) {
    switch (type) {
      case RegType::dword:
        return RegValue::dword(static_cast<std::uint32_t>(*number));
      case RegType::qword:
        return RegValue::qword(static_cast<std::uint64_t>(*number));
      default:
        return RegValue{type, std::to_string(*number)};
    }
  }
  if (const auto* text = std::get_if<std::string>(&value)) {
    if (type != RegType::dword) return RegValue{type, *text};
    std::uint32_t number = 0;
    const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), number);
    if (ec != std::errc() || end != text->data() + text->size()) return std::nullopt;
    return RegValue::dword(number);
  }
  return RegValue{type, std::get<std::vector<std::uint8_t>>(value)};
}

std::size_t code_points(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

bool fits_batch(const RegistryWriteValue& value) {
  const auto* text = std::get_if<std::string>(&value);
  return text == nullptr || fits_batch_line(*text);
}

// Recovery settings that do nothing: reset period 0, no reboot message, no command, and three
// actions of type none with no delay.
std::vector<std::uint8_t> no_failure_actions() {
  std::vector<std::uint8_t> bytes(40, 0);
  bytes[12] = 3;
  return bytes;
}

template <class Entry>
void enqueue(std::vector<Entry>& queue, Entry entry) {
  std::lock_guard guard(_pending_lock);
  queue.push_back(std::move(entry));
  _pending_count.fetch_add(1, std::memory_order_relaxed);
}

struct TakenOperations {
  PendingOperations batch;
  std::vector<DeferredWrite> after_batch;
};

TakenOperations take_pending() {
  std::lock_guard guard(_pending_lock);
  TakenOperations taken{std::move(_pending), std::move(_after_batch)};
  _pending = {};
  _after_batch.clear();
  _pending_count.store(0, std::memory_order_relaxed);
  return taken;
}

}  // namespace

bool SystemAccess::_is_admin() { return windows_.elevation().is_user_an_admin(); }

std::optional<platform::CommandOutput> SystemAccess::_run_command(
    const std::vector<std::string>& args, std::chrono::milliseconds timeout) {
  auto outcome = windows_.processes().run(args, timeout);
  if (!outcome) {
    logger()->debug("Command failed: {}: {}", fmt::join(args, " "), outcome.message);
    return std::nullopt;
  }
  return std::move(outcome.output);
}

bool SystemAccess::_write_registry(Hive hive, std::string_view path, std::string_view value_name,
                                   const RegistryWriteValue& value,
                                   std::optional<RegType> value_type) {
  const RegType type = value_type.value_or(default_type(value));
  const auto reg_value = to_reg_value(value, type);
  if (!reg_value) {
    logger()->warn("Registry write failed: {}\\{}", path, value_name);
    return false;
  }
  if (windows_.registry().write(hive, path, value_name, *reg_value) == RegStatus::ok) return true;
  if (hive == Hive::local_machine && fits_batch(value)) {
    enqueue(_pending.writes, PendingWrite{std::string(path), std::string(value_name), value, type});
    logger()->info("Registry write queued for elevation: {}\\{}", path, value_name);
    return true;
  }
  logger()->warn("Registry write failed: {}\\{}", path, value_name);
  return false;
}

bool SystemAccess::_delete_registry_value(Hive hive, std::string_view path,
                                          std::string_view value_name) {
  if (windows_.registry().delete_value(hive, path, value_name) == RegStatus::ok) return true;
  if (hive == Hive::local_machine) {
    enqueue(_pending.deletes, PendingDelete{std::string(path), std::string(value_name)});
    logger()->info("Registry delete queued for elevation: {}\\{}", path, value_name);
    return true;
  }
  logger()->debug("Registry delete failed: {}\\{}", path, value_name);
  return false;
}

void SystemAccess::_queue_elevated_cmd(std::string cmd) {
  logger()->info("Command queued for elevation: {}", cmd);
  enqueue(_pending.cmds, std::move(cmd));
}

void SystemAccess::_queue_elevated_leading(LeadingStep step) {
  logger()->info("Command queued to lead the elevated batch: {}", step.cmd.substr(0, 60));
  enqueue(_pending.leading, std::move(step));
}

void SystemAccess::_queue_elevated_ps(std::string script) {
  logger()->info("PowerShell script queued for elevation ({} chars)", code_points(script));
  enqueue(_pending.scripts, std::move(script));
}

bool SystemAccess::_disable_service_persistent(const std::string& service_name) {
  const std::string key = std::string(kServicesKey) + service_name;
  const bool result = _write_registry(Hive::local_machine, key, "Start",
                                      std::int64_t{SERVICE_DISABLED}, RegType::dword);
  _write_registry(Hive::local_machine, key, "DelayedAutostart", std::int64_t{0}, RegType::dword);

  const auto failure_actions = windows_.registry().write_existing(
      Hive::local_machine, key, "FailureActions", RegValue::binary(no_failure_actions()));
  if (failure_actions == RegStatus::ok) {
    logger()->info("Cleared FailureActions for {} via registry", service_name);
  } else {
    _queue_elevated_cmd(
        fmt::format(R"(sc failure {} reset= 0 actions= ""/0/""/0/""/0)", service_name));
    logger()->info("FailureActions clear queued for elevation: {}", service_name);
  }

  (void)_run_command({"sc", "stop", service_name}, TIMEOUT_SHORT);
  const auto config =
      _run_command({"sc", "config", service_name, "start=", "disabled"}, TIMEOUT_SHORT);
  if (!config || config->exit_code != 0) {
    _queue_elevated_cmd(fmt::format("sc config {} start= disabled", service_name));
    _queue_elevated_cmd(fmt::format("sc stop {}", service_name));
  }
  logger()->info("Service {} disabled persistently (registry + sc)", service_name);
  return result;
}

void SystemAccess::_write_registry_after_elevation(Hive hive, std::string path,
                                                   std::string value_name, RegistryWriteValue value,
                                                   RegType value_type) {
  enqueue(_after_batch, DeferredWrite{hive, std::move(path), std::move(value_name),
                                      std::move(value), value_type});
}

bool SystemAccess::_flush_elevated_operations() {
  _settle_outlived_batches();
  TakenOperations taken = take_pending();
  const PendingOperations& ops = taken.batch;
  std::vector<DeferredWrite>& after_batch = taken.after_batch;
  const auto write_deferred = [&] {
    for (const auto& w : after_batch)
      _write_registry(w.hive, w.path, w.value_name, w.value, w.type);
  };
  const auto drop_deferred = [&] {
    for (const auto& w : after_batch) {
      logger()->info("Registry write dropped with the elevated batch: {}\\{}", w.path,
                     w.value_name);
    }
  };
  if (ops.empty()) {
    write_deferred();
    return true;
  }
  const std::size_t total = ops.size();

  auto& files = windows_.files();
  // Each leading step's signal file, empty where it could not be written.
  std::vector<std::string> step_signals;
  const auto settle_steps = [&](StepState unsignalled) {
    for (std::size_t i = 0; i < ops.leading.size(); ++i) {
      const std::string signal = i < step_signals.size() ? step_signals[i] : std::string();
      StepState state = unsignalled;
      if (unsignalled == StepState::failed && !signal.empty() && !files.is_file(signal)) {
        state = StepState::succeeded;
      }
      if (!signal.empty()) (void)files.remove_file(signal);
      ops.leading[i].state->store(state);
    }
  };
  const bool signals_end = !after_batch.empty();
  const auto temp = windows_.system().known_folder(platform::KnownFolder::temp);
  auto batch =
      temp ? files.create_held_file(*temp, "trv_elev_", ".bat", build_batch_file(ops, signals_end))
           : nullptr;
  if (!batch) {
    logger()->warn("Elevated batch error: {}", "could not write the batch file");
    drop_deferred();
    settle_steps(StepState::not_run);
    return false;
  }
  // Present until the batch's last lines have run.
  const std::string end_signal =
      signals_end && files.write_file(batch->path() + ".run", "") ? batch->path() + ".run" : "";
  std::chrono::milliseconds wait = kBatchWait;
  for (std::size_t i = 0; i < ops.leading.size(); ++i) {
    const std::string signal = step_signal_path(batch->path(), i);
    step_signals.push_back(files.write_file(signal, "") ? signal : "");
    wait += ops.leading[i].allowance;
  }

  const auto outcome = windows_.processes().run({"powershell", "-NoProfile", "-NonInteractive",
                                                 "-Command", elevated_start_command(batch->path())},
                                                wait);
  if (!outcome && outcome.error == platform::RunError::timed_out) {
    // Accepted or still waiting for an answer, the batch may yet run: what waits for it stays
    // held until it has.
    logger()->warn("Elevated batch error: the elevated batch did not finish in {} s",
                   std::chrono::duration_cast<std::chrono::seconds>(wait).count());
    if (end_signal.empty()) drop_deferred();
    settle_steps(StepState::not_run);
    std::lock_guard guard(_outlived_lock);
    _outlived_batches.push_back(
        {std::move(batch), end_signal,
         end_signal.empty() ? std::vector<DeferredWrite>{} : std::move(after_batch)});
    return false;
  }
  if (!end_signal.empty()) (void)files.remove_file(end_signal);
  if (!outcome) {
    logger()->warn("Elevated batch error: {}", outcome.message);
    drop_deferred();
    settle_steps(StepState::not_run);
    return false;
  }
  if (outcome.output->exit_code != 0) {
    logger()->warn("Elevated batch failed: {}", utils::trim(outcome.output->err));
    drop_deferred();
    settle_steps(StepState::not_run);
    return false;
  }
  settle_steps(StepState::failed);
  // The batch cannot delete itself while it is held; it has run, so remove it here.
  const std::string path = batch->path();
  batch.reset();
  (void)files.remove_file(path);
  logger()->info("Elevated batch: {} operations applied", total);
  write_deferred();
  return true;
}

void SystemAccess::_settle_outlived_batches() {
  std::vector<OutlivedBatch> ended;
  {
    std::lock_guard guard(_outlived_lock);
    auto& files = windows_.files();
    for (auto it = _outlived_batches.begin(); it != _outlived_batches.end();) {
      // The held batch exists only on the machine that wrote it.
      if (it->end_signal.empty() || !files.is_file(it->file->path()) ||
          files.is_file(it->end_signal)) {
        ++it;
        continue;
      }
      ended.push_back(std::move(*it));
      it = _outlived_batches.erase(it);
    }
  }
  for (auto& batch : ended) {
    logger()->info("Elevated batch that outlived the wait has ended");
    for (const auto& w : batch.after_batch)
      _write_registry(w.hive, w.path, w.value_name, w.value, w.type);
    const std::string path = batch.file->path();
    batch.file.reset();
    (void)windows_.files().remove_file(path);
  }
}

bool SystemAccess::has_pending_elevated() noexcept {
  return _pending_count.load(std::memory_order_relaxed) != 0;
}

PendingOperations SystemAccess::pending_elevated() {
  std::lock_guard guard(_pending_lock);
  return _pending;
}

}  // namespace optimizers
