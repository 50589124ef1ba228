#pragma once

namespace platform {

// Names the calling thread for debuggers and crash reports; a failure changes nothing.
void name_this_thread(const char* name) noexcept;

}  // namespace platform
