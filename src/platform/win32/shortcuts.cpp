/*
 * Writes and reads shortcut files through the shell's link object. Both methods convert the path
 * to UTF-16, enter a COM apartment and make a fresh link with make_link; then one sets the
 * properties and saves, the other loads and copies the properties out. Saving reports the reason
 * for a failure as text, while reading answers only nullopt.
 */
#include "platform/win32/shortcuts.h"

#include <windows.h>

#include <objidl.h>
#include <shlguid.h>
#include <shobjidl.h>

#include <string>

#include "platform/win32/com.h"
#include "platform/win32/wide.h"

namespace win32 {
namespace {

// The bits of the HRESULT are kept and shown as an unsigned number: 0x80070005 appears as
// 2147942405.
std::string failure(HRESULT result) { return system_message(static_cast<std::uint32_t>(result)); }

// A new link object and its file interface; `error` tells why there is none.
struct Link {
  ComPtr<IShellLinkW> link;
  ComPtr<IPersistFile> file;
  HRESULT error = S_OK;
};

Link make_link() {
  Link made;
  made.error = ::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                  made.link.put_void());
  if (FAILED(made.error)) return made;
  // Both pointers lead to the same object, so what is set through `link` is what `file` saves.
  made.error = made.link->QueryInterface(IID_IPersistFile, made.file.put_void());
  return made;
}

// Reads one text property through a getter that fills a buffer.
template <class Getter>
std::string property(Getter getter) {
  // Zeroed, so a getter that succeeds without writing anything yields an empty text.
  wchar_t buffer[INFOTIPSIZE] = {};
  if (FAILED(getter(buffer, static_cast<int>(std::size(buffer))))) return {};
  return to_utf8(buffer);
}

}  // namespace

platform::ShortcutResult Shortcuts::save_shortcut(std::string_view link_path,
                                                  const platform::Shortcut& shortcut) {
  const auto path = to_wide(link_path);
  const auto target = to_wide(shortcut.target);
  const auto arguments = to_wide(shortcut.arguments);
  const auto folder = to_wide(shortcut.working_directory);
  const auto description = to_wide(shortcut.description);
  const auto icon = to_wide(shortcut.icon_path);
  if (!path || !target || !arguments || !folder || !description || !icon) {
    return {false, "a text is not valid UTF-8"};
  }
  // Declared before `made`, so the link's interfaces are released first, while the apartment
  // object still exists.
  const ComApartment com(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  if (!com.usable()) return {false, failure(com.result())};
  const Link made = make_link();
  if (FAILED(made.error)) return {false, failure(made.error)};
  IShellLinkW& link = *made.link.get();
  // Each step runs only if the one before it succeeded, so `result` ends as the first failure and
  // nothing is saved after one.
  HRESULT result = link.SetPath(target->c_str());
  if (SUCCEEDED(result)) result = link.SetArguments(arguments->c_str());
  if (SUCCEEDED(result)) result = link.SetWorkingDirectory(folder->c_str());
  if (SUCCEEDED(result)) result = link.SetDescription(description->c_str());
  // With an empty icon path no icon is set and `icon_index` is ignored.
  if (SUCCEEDED(result) && !icon->empty()) {
    result = link.SetIconLocation(icon->c_str(), shortcut.icon_index);
  }
  if (SUCCEEDED(result)) result = made.file->Save(path->c_str(), TRUE);
  if (FAILED(result)) return {false, failure(result)};
  return {true, {}};
}

std::optional<platform::Shortcut> Shortcuts::read_shortcut(std::string_view link_path) {
  const auto path = to_wide(link_path);
  if (!path) return std::nullopt;
  const ComApartment com(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  if (!com.usable()) return std::nullopt;
  const Link made = make_link();
  if (FAILED(made.error) || FAILED(made.file->Load(path->c_str(), STGM_READ))) {
    return std::nullopt;
  }
  IShellLinkW& link = *made.link.get();
  platform::Shortcut shortcut;
  // SLGP_RAWPATH keeps environment variables such as %windir% unexpanded.
  shortcut.target =
      property([&](wchar_t* b, int n) { return link.GetPath(b, n, nullptr, SLGP_RAWPATH); });
  shortcut.arguments = property([&](wchar_t* b, int n) { return link.GetArguments(b, n); });
  shortcut.working_directory =
      property([&](wchar_t* b, int n) { return link.GetWorkingDirectory(b, n); });
  shortcut.description = property([&](wchar_t* b, int n) { return link.GetDescription(b, n); });
  int index = 0;
  shortcut.icon_path =
      property([&](wchar_t* b, int n) { return link.GetIconLocation(b, n, &index); });
  // Copied only after `property` has run the getter, which fills `index`.
  shortcut.icon_index = index;
  return shortcut;
}

}  // namespace win32
