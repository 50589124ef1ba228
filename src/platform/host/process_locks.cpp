#include "platform/host/process_locks.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

namespace host {
namespace {

using namespace std::chrono_literals;

constexpr auto kRetry = 10ms;

class HeldFlock final : public platform::HeldLock {
 public:
  explicit HeldFlock(int fd) : fd_(fd) {}
  HeldFlock(const HeldFlock&) = delete;
  HeldFlock& operator=(const HeldFlock&) = delete;
  ~HeldFlock() override { ::close(fd_); }  // closing the descriptor releases the lock

 private:
  int fd_;
};

int open_lock_file(const std::filesystem::path& path) {
  return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
}

// One try: the lock, or absent when another descriptor holds it or the file cannot be opened.
std::unique_ptr<platform::HeldLock> try_lock(const std::filesystem::path& path) {
  const int fd = open_lock_file(path);
  if (fd < 0) return nullptr;
  int result = 0;
  do {
    result = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<HeldFlock>(fd);
}

}  // namespace

std::unique_ptr<platform::HeldLock> ProcessLocks::lock_file(const std::filesystem::path& file,
                                                            std::chrono::milliseconds timeout) {
  const auto path = std::filesystem::path(file.string() + ".lock");
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (auto held = try_lock(path)) return held;
    if (std::chrono::steady_clock::now() >= deadline) return nullptr;
    std::this_thread::sleep_for(kRetry);
  }
}

std::unique_ptr<platform::HeldLock> ProcessLocks::single_instance(
    std::string_view name, const std::filesystem::path& folder) {
  return try_lock(folder / (std::string(name) + ".lock"));
}

}  // namespace host
