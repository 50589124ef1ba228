#include "platform/win32/command_line.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>

namespace win32 {
namespace {

bool needs_quotes(std::wstring_view arg) {
  return arg.empty() || arg.find_first_of(L" \t\n\v\"") != std::wstring_view::npos;
}

// Backslashes are literal except in a run that ends in a quote: there each one is doubled,
// and the quote itself is escaped. The closing quote counts as such an end.
void append_argument(std::wstring& line, std::wstring_view arg) {
  if (!needs_quotes(arg)) {
    line.append(arg);
    return;
  }
  line.push_back(L'"');
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      line.append(backslashes * 2 + 1, L'\\');
    } else {
      line.append(backslashes, L'\\');
    }
    backslashes = 0;
    line.push_back(c);
  }
  line.append(backslashes * 2, L'\\');
  line.push_back(L'"');
}

bool equals_ignoring_case(std::wstring_view a, std::wstring_view b) {
  return std::ranges::equal(a, b, [](wchar_t x, wchar_t y) {
    return std::towlower(static_cast<wint_t>(x)) == std::towlower(static_cast<wint_t>(y));
  });
}

bool ends_with_ignoring_case(std::wstring_view text, std::wstring_view suffix) {
  return text.size() >= suffix.size() &&
         equals_ignoring_case(text.substr(text.size() - suffix.size()), suffix);
}

}  // namespace

std::wstring quote_command_line(const std::vector<std::wstring>& args) {
  std::wstring line;
  for (const std::wstring& arg : args) {
    if (!line.empty()) line.push_back(L' ');
    append_argument(line, arg);
  }
  return line;
}

std::wstring resolve_program(std::wstring_view program, std::wstring_view windows_dir) {
  if (program.find_first_of(L"\\/:") != std::wstring_view::npos) return std::wstring(program);
  std::wstring name(program);
  if (!ends_with_ignoring_case(name, L".exe")) name += L".exe";
  std::wstring path(windows_dir);
  if (!path.empty() && path.back() != L'\\') path.push_back(L'\\');
  path += L"System32\\";
  if (equals_ignoring_case(name, L"powershell.exe")) path += L"WindowsPowerShell\\v1.0\\";
  return path + name;
}

std::wstring resolve_program(std::wstring_view program) {
  std::wstring windows_dir(MAX_PATH, L'\0');
  UINT length = ::GetSystemWindowsDirectoryW(windows_dir.data(), MAX_PATH);
  if (length >= MAX_PATH) {
    windows_dir.resize(length);
    length = ::GetSystemWindowsDirectoryW(windows_dir.data(), length);
  }
  // Without an answer, C:\Windows is where Windows keeps itself.
  windows_dir.resize(length > 0 && length < windows_dir.size() ? length : 0);
  if (windows_dir.empty()) windows_dir = L"C:\\Windows";
  return resolve_program(program, windows_dir);
}

}  // namespace win32
