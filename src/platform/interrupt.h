#pragma once

#include <functional>

namespace platform {

// What the program does when its console interrupts it; the backends call it from the thread
// that hears of the interrupt. A later setting replaces the earlier one.
void set_interrupt_handler(std::function<void()> handler);
void call_interrupt_handler();

}  // namespace platform
