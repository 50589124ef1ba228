#include "platform/win32/console.h"

#include <windows.h>

#include <cstdio>

#include "platform/interrupt.h"

namespace win32 {
namespace {

BOOL WINAPI on_control(DWORD) {
  platform::call_interrupt_handler();
  return TRUE;
}

bool has_stream(DWORD which) {
  const HANDLE handle = ::GetStdHandle(which);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

}  // namespace

void use_parent_console() {
  if (has_stream(STD_OUTPUT_HANDLE) || !::AttachConsole(ATTACH_PARENT_PROCESS)) return;
  FILE* ignored = nullptr;
  (void)::freopen_s(&ignored, "CONOUT$", "w", stdout);
  (void)::freopen_s(&ignored, "CONOUT$", "w", stderr);
}

void on_console_interrupt(std::function<void()> handler) {
  platform::set_interrupt_handler(std::move(handler));
  static const bool installed = ::SetConsoleCtrlHandler(on_control, TRUE) != FALSE;
  (void)installed;
}

}  // namespace win32
