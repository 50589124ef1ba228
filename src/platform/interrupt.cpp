#include "platform/interrupt.h"

#include <mutex>

namespace platform {
namespace {

std::mutex& handler_lock() {
  static std::mutex lock;  // guards the handler
  return lock;
}

std::function<void()>& current_handler() {
  static std::function<void()> handler;
  return handler;
}

}  // namespace

void set_interrupt_handler(std::function<void()> handler) {
  std::lock_guard guard(handler_lock());
  current_handler() = std::move(handler);
}

void call_interrupt_handler() {
  std::function<void()> handler;
  {
    std::lock_guard guard(handler_lock());
    handler = current_handler();
  }
  if (handler) handler();
}

}  // namespace platform
