#include "platform/host/console.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include "platform/interrupt.h"

namespace host {
namespace {

int wake_pipe[2] = {-1, -1};

// Only a write is safe here; the waiting thread does the rest.
void on_signal(int) {
  const char byte = 1;
  [[maybe_unused]] const auto written = ::write(wake_pipe[1], &byte, 1);
}

void wait_for_signals() {
  for (;;) {
    char byte = 0;
    if (::read(wake_pipe[0], &byte, 1) > 0) platform::call_interrupt_handler();
  }
}

}  // namespace

void on_console_interrupt(std::function<void()> handler) {
  platform::set_interrupt_handler(std::move(handler));
  static const bool installed = [] {
    if (::pipe2(wake_pipe, O_CLOEXEC) != 0) return false;
    std::thread(wait_for_signals).detach();
    struct sigaction action {};
    action.sa_handler = on_signal;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    return true;
  }();
  (void)installed;
}

}  // namespace host
