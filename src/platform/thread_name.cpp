#include "platform/thread_name.h"

#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace platform {

void name_this_thread(const char* name) noexcept {
#ifdef _WIN32
  const std::string narrow(name);
  const std::wstring wide(narrow.begin(), narrow.end());
  // Present from Windows 10 1607; looked up so that older loaders still start the program.
  using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  if (HMODULE kernel = GetModuleHandleW(L"kernel32.dll")) {
    if (auto set = reinterpret_cast<SetDescription>(
            reinterpret_cast<void*>(GetProcAddress(kernel, "SetThreadDescription")))) {
      set(GetCurrentThread(), wide.c_str());
    }
  }
#else
  // Linux keeps at most 15 characters.
  const std::string cut = std::string(name).substr(0, 15);
  pthread_setname_np(pthread_self(), cut.c_str());
#endif
}

}  // namespace platform
