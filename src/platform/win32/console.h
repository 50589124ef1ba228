#pragma once

#include <functional>

namespace win32 {

// A program without a console of its own (the Windows subsystem) writes its standard output
// and error to the console of the program that started it, when it was not handed streams.
void use_parent_console();

// Runs `handler` on a thread of its own when the console sends Ctrl+C, Ctrl+Break or its close
// event; a later call replaces the handler.
void on_console_interrupt(std::function<void()> handler);

}  // namespace win32
