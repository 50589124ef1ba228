#pragma once

#include <functional>

namespace host {

// Runs `handler` on a thread of its own when the program is interrupted from its console
// (SIGINT) or asked to end (SIGTERM); a later call replaces the handler.
void on_console_interrupt(std::function<void()> handler);

}  // namespace host
