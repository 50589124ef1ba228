#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/windows.h"

namespace test_support {

// A machine seen through a few changes: environment variables set or unset, and command runs
// and account calls answered by the test before the machine sees them. Everything else goes to
// the machine.
class WindowsOverlay final : public platform::Windows {
 public:
  // Answers a run, or absent to let the machine run it.
  using RunHook =
      std::function<std::optional<platform::RunOutcome>(const std::vector<std::string>&)>;
  // Answers an account call named by its Windows function ("NetUserAdd", "NetUserDel",
  // "DeleteProfileW"), or absent to let the machine answer it.
  using AccountHook =
      std::function<std::optional<platform::AccountResult>(std::string_view function)>;

  // The adapters receive *this while the overlay is still being built. That works because their
  // constructors only store the reference and call nothing through it. The machine is held by
  // reference too, so it must outlive the overlay.
  explicit WindowsOverlay(platform::Windows& machine)
      : machine_(machine), system_(*this), processes_(*this), accounts_(*this) {}

  // Absent unsets the variable.
  void set_environment(const std::string& name, std::optional<std::string> value) {
    // An absent value is stored as an entry of its own, which is what hides the machine's
    // variable. A later call for the same name replaces the entry, but none is ever erased, so the
    // machine's value does not show again once a name has been set here.
    environment_[name] = std::move(value);
  }
  // Replaces the earlier hook. An empty function switches hooking off, because run() tests the
  // hook before calling it.
  void on_run(RunHook hook) { run_hook_ = std::move(hook); }
  // Answers the Task Scheduler's calls with `tasks` instead of the machine's.
  void use_tasks(platform::TaskScheduler& tasks) { tasks_ = &tasks; }
  // A timer that stands in for the machine's; nullptr gives the machine's back.
  void set_timer(platform::Timer* timer) { timer_ = timer; }
  // WMI queries go to `wmi` instead of the machine.
  void use_wmi(platform::Wmi& wmi) { wmi_ = &wmi; }
  // Besides the functions named at AccountHook, the hook is also asked about
  // "NetLocalGroupAddMembers" and "NetUserGetInfo". It should answer absent for names it does not
  // handle, so that those calls still reach the machine.
  void on_account_call(AccountHook hook) { account_hook_ = std::move(hook); }

  // Registry, files and the other plain forwards return the machine's own object, so writes
  // through them change the real machine.
  platform::Registry& registry() override { return machine_.registry(); }
  platform::Processes& processes() override { return processes_; }
  platform::Elevation& elevation() override { return machine_.elevation(); }
  platform::SystemInfo& system() override { return system_; }
  platform::FileSystem& files() override { return machine_.files(); }
  platform::Network& network() override { return machine_.network(); }
  // The choice is made when the accessor is called. A reference obtained before use_tasks() still
  // points at the machine's scheduler; the same holds for wmi() and timer().
  platform::TaskScheduler& tasks() override { return tasks_ ? *tasks_ : machine_.tasks(); }
  platform::SystemLoad& load() override { return machine_.load(); }
  platform::Wmi& wmi() override { return wmi_ != nullptr ? *wmi_ : machine_.wmi(); }
  platform::Accounts& accounts() override { return accounts_; }
  platform::Session& session() override { return machine_.session(); }
  platform::Shortcuts& shortcuts() override { return machine_.shortcuts(); }
  platform::Clock& clock() override { return machine_.clock(); }
  platform::Sleeper& sleeper() override { return machine_.sleeper(); }
  platform::Timer& timer() override { return timer_ ? *timer_ : machine_.timer(); }

 private:
  class System final : public platform::SystemInfo {
   public:
    explicit System(WindowsOverlay& overlay) : overlay_(overlay) {}
    std::optional<platform::VersionNumbers> windows_version() override {
      return overlay_.machine_.system().windows_version();
    }
    std::optional<std::string> environment(std::string_view name) override {
      // The lookup is an exact, case-sensitive match: a variable set as "Path" is not found under
      // "PATH", and that query goes to the machine. The string copy is needed because the map's
      // default ordering cannot search by string_view.
      const auto it = overlay_.environment_.find(std::string(name));
      // Returns the entry even when it holds nothing. Falling through on an absent value would
      // bring back the variable the test has unset.
      if (it != overlay_.environment_.end()) return it->second;
      return overlay_.machine_.system().environment(name);
    }
    std::optional<std::string> known_folder(platform::KnownFolder folder) override {
      return overlay_.machine_.system().known_folder(folder);
    }
    std::optional<std::string> signed_in_user() override {
      return overlay_.machine_.system().signed_in_user();
    }

   private:
    WindowsOverlay& overlay_;
  };

  // Only run() consults the hook. Children begun with start() or start_detached() go straight to
  // the machine, so a test cannot intercept them through on_run().
  class Runner final : public platform::Processes {
   public:
    explicit Runner(WindowsOverlay& overlay) : overlay_(overlay) {}
    platform::RunOutcome run(const std::vector<std::string>& args,
                             std::chrono::milliseconds timeout) override {
      // Calling an empty std::function throws std::bad_function_call, hence the check first.
      if (overlay_.run_hook_) {
        // An answer ends the call here and the command is never executed. The hook sees the
        // arguments but not the timeout.
        if (auto answer = overlay_.run_hook_(args)) return *std::move(answer);
      }
      return machine().run(args, timeout);
    }
    std::unique_ptr<platform::ChildProcess> start(const std::vector<std::string>& args) override {
      return machine().start(args);
    }
    bool start_detached(const std::vector<std::string>& args) override {
      return machine().start_detached(args);
    }
    std::optional<std::vector<platform::ProcessEntry>> list_processes() override {
      return machine().list_processes();
    }
    std::optional<std::string> process_path(std::uint32_t pid) override {
      return machine().process_path(pid);
    }
    std::optional<std::vector<std::string>> process_command_line(std::uint32_t pid) override {
      return machine().process_command_line(pid);
    }
    std::optional<std::uint64_t> process_memory(std::uint32_t pid) override {
      return machine().process_memory(pid);
    }
    bool is_running(std::uint32_t pid) override { return machine().is_running(pid); }
    bool is_own_process(std::uint32_t pid) override { return machine().is_own_process(pid); }
    std::unique_ptr<platform::ChildProcess> open_process(std::uint32_t pid) override {
      return machine().open_process(pid);
    }
    platform::WatchOutcome watch_process_starts() override {
      return machine().watch_process_starts();
    }
    bool terminate(std::uint32_t pid, std::uint32_t exit_code) override {
      return machine().terminate(pid, exit_code);
    }
    std::uint32_t current_pid() override { return machine().current_pid(); }
    bool trim_own_working_set() override { return machine().trim_own_working_set(); }

   private:
    platform::Processes& machine() { return overlay_.machine_.processes(); }
    WindowsOverlay& overlay_;
  };

  // The calls that return an AccountResult or UserInfo ask the hook first; the two lookups,
  // local_account_sid() and profile_folder(), do not.
  class AccountCalls final : public platform::Accounts {
   public:
    explicit AccountCalls(WindowsOverlay& overlay) : overlay_(overlay) {}
    platform::AccountResult add_user(std::string_view name, const platform::SecretText& password,
                                     std::string_view comment) override {
      if (auto answer = hooked("NetUserAdd")) return *std::move(answer);
      return machine().add_user(name, password, comment);
    }
    platform::AccountResult add_to_users_group(std::string_view name) override {
      if (auto answer = hooked("NetLocalGroupAddMembers")) return *std::move(answer);
      return machine().add_to_users_group(name);
    }
    platform::AccountResult delete_user(std::string_view name) override {
      if (auto answer = hooked("NetUserDel")) return *std::move(answer);
      return machine().delete_user(name);
    }
    platform::UserInfo get_user_info(std::string_view name) override {
      // The hook can give only the AccountResult part, so the second member of the UserInfo is 0
      // in each hooked answer, also when the result reports success.
      if (auto answer = hooked("NetUserGetInfo")) return {*std::move(answer), 0};
      return machine().get_user_info(name);
    }
    std::optional<std::string> local_account_sid(std::string_view name) override {
      return machine().local_account_sid(name);
    }
    std::optional<std::string> profile_folder(std::string_view sid) override {
      return machine().profile_folder(sid);
    }
    platform::AccountResult delete_profile(std::string_view sid) override {
      if (auto answer = hooked("DeleteProfileW")) return *std::move(answer);
      return machine().delete_profile(sid);
    }

   private:
    // Absent means "ask the machine", both when no hook is set and when the hook declines. The
    // hook learns only the function's name, not the account or SID, so it cannot tell two accounts
    // apart by itself.
    std::optional<platform::AccountResult> hooked(std::string_view function) {
      return overlay_.account_hook_ ? overlay_.account_hook_(function) : std::nullopt;
    }
    platform::Accounts& machine() { return overlay_.machine_.accounts(); }
    WindowsOverlay& overlay_;
  };

  platform::Windows& machine_;
  // No entry: the machine answers. An entry with a value: that value. An entry without one: the
  // variable is unset.
  std::map<std::string, std::optional<std::string>> environment_;
  RunHook run_hook_;
  platform::TaskScheduler* tasks_ = nullptr;
  platform::Timer* timer_ = nullptr;
  platform::Wmi* wmi_ = nullptr;
  AccountHook account_hook_;
  System system_;
  Runner processes_;
  AccountCalls accounts_;
};

}  // namespace test_support
