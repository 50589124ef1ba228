/*
 * Converts between UTF-8 and UTF-16 and turns Windows error codes into text. to_wide refuses
 * invalid input with nullopt, while to_utf8 answers an empty string when it can't convert. Both
 * call the API twice, first for the size and then for the text. system_message adds the code to
 * what system_text finds.
 */
#include "platform/win32/wide.h"

#include <windows.h>

#include <climits>
#include <memory>

#include <fmt/format.h>

namespace win32 {

std::optional<std::wstring> to_wide(std::string_view text) {
  // The API treats a length of zero as an error, so empty text is answered here.
  if (text.empty()) return std::wstring();
  if (text.size() > INT_MAX) return std::nullopt;
  const int in_size = static_cast<int>(text.size());
  const int size =
      ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), in_size, nullptr, 0);
  if (size <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), in_size, wide.data(), size);
  return wide;
}

std::string to_utf8(std::wstring_view text) {
  if (text.empty() || text.size() > INT_MAX) return {};
  const int in_size = static_cast<int>(text.size());
  // Without flags an unpaired surrogate becomes U+FFFD instead of failing the call.
  const int size =
      ::WideCharToMultiByte(CP_UTF8, 0, text.data(), in_size, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string narrow(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), in_size, narrow.data(), size, nullptr, nullptr);
  return narrow;
}

namespace {

struct LocalFreeDeleter {
  void operator()(wchar_t* p) const noexcept { ::LocalFree(p); }
};

}  // namespace

std::string system_text(std::uint32_t code) {
  wchar_t* raw = nullptr;
  // ALLOCATE_BUFFER makes the call store a buffer's address in `raw`, hence the cast.
  // IGNORE_INSERTS leaves marks such as %1 alone, as there are no arguments for them.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&raw), 0, nullptr);
  const std::unique_ptr<wchar_t, LocalFreeDeleter> buffer(raw);
  std::wstring_view text(buffer.get(), buffer ? length : 0);
  // "Access is denied.\r\n" becomes "Access is denied".
  while (!text.empty() &&
         std::wstring_view(L"\r\n .").find(text.back()) != std::wstring_view::npos) {
    text.remove_suffix(1);
  }
  return to_utf8(text);
}

std::string system_message(std::uint32_t error) {
  const std::string message = system_text(error);
  if (message.empty()) return fmt::format("error {}", error);
  return fmt::format("[WinError {}] {}", error, message);
}

}  // namespace win32
