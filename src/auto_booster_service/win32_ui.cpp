// The background booster's tray and dialogs on Windows: Shell_NotifyIconW on the main thread,
// and each dialog a window of the Win32 API on the thread that asks for it.
#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <set>
#include <vector>

#include "auto_booster_service/native_ui.h"
#include "auto_booster_service/win32_controls.h"
#include "auto_booster_service/win32_dialogs.h"

namespace auto_booster {
namespace {

using namespace win32ui;

constexpr const wchar_t* kTrayClass = L"TorvaneBoosterTray";
constexpr UINT kTrayMessage = WM_APP + 1;
constexpr UINT kTooltipChanged = WM_APP + 2;
constexpr UINT kIconId = 1;
constexpr int kIconSize = 64;

// 64 by 64 with alpha: a green disc from (4, 4) to (60, 60) and the product's initial in white
// with its top-left corner at (22, 17).
HICON tray_icon() {
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof(header);
  header.bV5Width = kIconSize;
  header.bV5Height = -kIconSize;  // top-down
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  const HDC screen = ::GetDC(nullptr);
  void* bits = nullptr;
  const HBITMAP color = ::CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header),
                                           DIB_RGB_COLORS, &bits, nullptr, 0);
  ::ReleaseDC(nullptr, screen);
  if (color == nullptr) return nullptr;
  auto* pixels = static_cast<std::uint32_t*>(bits);
  // The letter is drawn black on white, then read back as coverage.
  const HDC dc = ::CreateCompatibleDC(nullptr);
  const HGDIOBJ old_bitmap = ::SelectObject(dc, color);
  std::fill(pixels, pixels + kIconSize * kIconSize, 0x00FFFFFFu);
  const HGDIOBJ old_font = ::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT));
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, RGB(0, 0, 0));
  ::TextOutW(dc, 22, 17, L"T", 1);
  ::GdiFlush();
  ::SelectObject(dc, old_font);
  ::SelectObject(dc, old_bitmap);
  ::DeleteDC(dc);
  for (int y = 0; y < kIconSize; ++y) {
    for (int x = 0; x < kIconSize; ++x) {
      std::uint32_t& pixel = pixels[y * kIconSize + x];
      const bool letter = (pixel & 0xFF) < 0x80;
      const double distance = std::hypot(x + 0.5 - 32.0, y + 0.5 - 32.0);
      const double cover = std::clamp(28.0 - distance + 0.5, 0.0, 1.0);
      const auto alpha = static_cast<std::uint32_t>(cover * 255);
      // Premultiplied: white over the disc where the letter is, the accent elsewhere.
      const std::uint32_t rgb = letter ? 0xFFFFFF : 0x4CAF50;
      const auto channel = [&](int shift) { return ((rgb >> shift) & 0xFF) * alpha / 255; };
      pixel = (alpha << 24) | (channel(16) << 16) | (channel(8) << 8) | channel(0);
    }
  }
  const HBITMAP mask = ::CreateBitmap(kIconSize, kIconSize, 1, 1, nullptr);
  ICONINFO info{TRUE, 0, 0, mask, color};
  const HICON icon = ::CreateIconIndirect(&info);
  ::DeleteObject(mask);
  ::DeleteObject(color);
  return icon;
}

class Win32ServiceUi final : public ServiceUi {
 public:
  bool tray_available() override { return ::FindWindowW(L"Shell_TrayWnd", nullptr) != nullptr; }

  void run_tray(const TrayMenu& menu, const std::string& tooltip, MenuHandler on_choice) override {
    {
      std::lock_guard guard(lock_);
      menu_ = menu;
      tooltip_ = tooltip;
    }
    on_choice_ = std::move(on_choice);
    if (quitting_) return;
    WNDCLASSEXW type{sizeof(type)};
    type.lpfnWndProc = &Win32ServiceUi::tray_proc;
    type.hInstance = ::GetModuleHandleW(nullptr);
    type.lpszClassName = kTrayClass;
    ::RegisterClassExW(&type);
    // A hidden top-level window, so that it hears of a new taskbar after Explorer restarts.
    window_ = ::CreateWindowExW(0, kTrayClass, L"Auto Game Booster", WS_POPUP, 0, 0, 0, 0, nullptr,
                                nullptr, type.hInstance, nullptr);
    ::SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    taskbar_created_ = ::RegisterWindowMessageW(L"TaskbarCreated");
    icon_ = tray_icon();
    if (tray_available()) show_icon(NIM_ADD);
    if (quitting_) ::PostMessageW(window_, WM_CLOSE, 0, 0);
    MSG message{};
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
    if (icon_ != nullptr) ::DestroyIcon(icon_);
  }

  void set_tooltip(const std::string& tooltip) override {
    {
      std::lock_guard guard(lock_);
      tooltip_ = tooltip;
    }
    if (window_ != nullptr) ::PostMessageW(window_, kTooltipChanged, 0, 0);
  }

  void set_menu(const TrayMenu& menu) override {
    std::lock_guard guard(lock_);
    menu_ = menu;
  }

  void quit() override {
    quitting_ = true;
    std::set<HWND> open;
    {
      std::lock_guard guard(lock_);
      open = open_;
    }
    for (const HWND dialog : open) Form::cancel_from_anywhere(dialog);
    if (window_ != nullptr) ::PostMessageW(window_, WM_CLOSE, 0, 0);
  }

  std::optional<ConfirmationAnswer> confirm_processes(ProcessConfirmationDialog& dialog) override {
    if (quitting_) return std::nullopt;
    const bool confirmed =
        track([&](const auto& on_open) { return run_confirmation_window(dialog, on_open); });
    if (!confirmed) return std::nullopt;
    return dialog._on_confirm();
  }

  void show_whitelist(WhitelistDialog& dialog, const SaveHandler& on_save) override {
    if (quitting_) return;
    if (track([&](const auto& on_open) { return run_whitelist_window(dialog, on_open); })) {
      on_save(dialog);
    }
  }

 private:
  // Runs a dialog, known to quit() while it is open.
  template <class Run>
  bool track(Run run) {
    HWND opened = nullptr;
    const bool confirmed = run([&](HWND hwnd) {
      opened = hwnd;
      std::lock_guard guard(lock_);
      open_.insert(hwnd);
    });
    std::lock_guard guard(lock_);
    open_.erase(opened);
    return confirmed;
  }

  void show_icon(DWORD verb) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = window_;
    data.uID = kIconId;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = kTrayMessage;
    data.hIcon = icon_;
    {
      std::lock_guard guard(lock_);
      const std::wstring tip = wide(tooltip_).substr(0, std::size(data.szTip) - 1);
      std::copy(tip.begin(), tip.end(), data.szTip);
    }
    ::Shell_NotifyIconW(verb, &data);
  }

  void show_menu() {
    TrayMenu items;
    {
      std::lock_guard guard(lock_);
      items = menu_;
    }
    const HMENU menu = ::CreatePopupMenu();
    for (std::size_t i = 0; i < items.size(); ++i) {
      const auto& item = items[i];
      MENUITEMINFOW info{sizeof(info)};
      info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_STRING;
      info.fType = MFT_STRING | (item.radio ? MFT_RADIOCHECK : 0);
      info.fState = (item.enabled ? MFS_ENABLED : MFS_DISABLED) |
                    (item.checked ? MFS_CHECKED : MFS_UNCHECKED);
      info.wID = static_cast<UINT>(i + 1);
      std::wstring text = wide(item.text);
      info.dwTypeData = text.data();
      ::InsertMenuItemW(menu, static_cast<UINT>(i), TRUE, &info);
    }
    POINT at{};
    ::GetCursorPos(&at);
    // The menu closes when the user clicks elsewhere only while its window is in front.
    ::SetForegroundWindow(window_);
    const auto chosen = static_cast<UINT>(::TrackPopupMenu(
        menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, at.x, at.y, 0, window_, nullptr));
    ::PostMessageW(window_, WM_NULL, 0, 0);
    ::DestroyMenu(menu);
    if (chosen > 0 && chosen <= items.size() && on_choice_) on_choice_(items[chosen - 1].action);
  }

  LRESULT handle(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
    if (message == taskbar_created_ && taskbar_created_ != 0) {
      show_icon(NIM_ADD);
      return 0;
    }
    switch (message) {
      case kTrayMessage:
        if (LOWORD(l) == WM_RBUTTONUP || LOWORD(l) == WM_LBUTTONUP) show_menu();
        return 0;
      case kTooltipChanged:
        show_icon(NIM_MODIFY);
        return 0;
      case WM_CLOSE:
        show_icon(NIM_DELETE);
        ::DestroyWindow(hwnd);
        return 0;
      case WM_DESTROY:
        ::PostQuitMessage(0);
        return 0;
      default:
        return ::DefWindowProcW(hwnd, message, w, l);
    }
  }

  static LRESULT CALLBACK tray_proc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
    auto* ui = reinterpret_cast<Win32ServiceUi*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (ui == nullptr) return ::DefWindowProcW(hwnd, message, w, l);
    return ui->handle(hwnd, message, w, l);
  }

  std::mutex lock_;  // guards menu_, tooltip_ and open_
  TrayMenu menu_;
  std::string tooltip_;
  std::set<HWND> open_;
  MenuHandler on_choice_;
  std::atomic<HWND> window_{nullptr};
  HICON icon_ = nullptr;
  UINT taskbar_created_ = 0;
  std::atomic<bool> quitting_{false};
};

}  // namespace

std::unique_ptr<ServiceUi> make_native_ui(int&, char**) {
  return std::make_unique<Win32ServiceUi>();
}

}  // namespace auto_booster
