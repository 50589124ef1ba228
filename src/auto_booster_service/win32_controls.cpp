#include "auto_booster_service/win32_controls.h"

#include <windowsx.h>

#include <algorithm>
#include <mutex>

namespace auto_booster::win32ui {
namespace {

constexpr const wchar_t* kFormClass = L"TorvaneBoosterForm";
constexpr const wchar_t* kListClass = L"TorvaneBoosterList";
constexpr int kBoxSize = 13;
constexpr int kWheelStep = 20;  // pixels per unit of 120 wheel delta
constexpr UINT kCancelMessage = WM_APP + 10;

void register_classes() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSEXW form{sizeof(form)};
    form.lpfnWndProc = DefWindowProcW;
    form.hInstance = ::GetModuleHandleW(nullptr);
    form.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    form.lpszClassName = kFormClass;
    ::RegisterClassExW(&form);
    WNDCLASSEXW list = form;
    list.lpszClassName = kListClass;
    ::RegisterClassExW(&list);
  });
}

Form* form_of(HWND hwnd) {
  return reinterpret_cast<Form*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

void fill(HDC dc, const RECT& rect, COLORREF color) {
  const HBRUSH brush = ::CreateSolidBrush(color);
  ::FillRect(dc, &rect, brush);
  ::DeleteObject(brush);
}

}  // namespace

HFONT font(int points, bool bold) {
  static std::mutex lock;  // guards the fonts
  static std::map<std::pair<int, bool>, HFONT> fonts;
  std::lock_guard guard(lock);
  HFONT& made = fonts[{points, bold}];
  if (made == nullptr) {
    const HDC screen = ::GetDC(nullptr);
    const int height = -::MulDiv(points, ::GetDeviceCaps(screen, LOGPIXELSY), 72);
    ::ReleaseDC(nullptr, screen);
    made = ::CreateFontW(height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                         DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                         CLEARTYPE_QUALITY, DEFAULT_PITCH, L"Segoe UI");
  }
  return made;
}

std::wstring wide(const std::string& utf8) {
  const int length =
      ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(std::max(length, 0)), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), length);
  return out;
}

Form::Form(const wchar_t* title, int width, int height) {
  register_classes();
  constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  constexpr DWORD kExStyle = WS_EX_TOPMOST | WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
  RECT frame{0, 0, width, height};
  ::AdjustWindowRectEx(&frame, kStyle, FALSE, kExStyle);
  const int outer_width = frame.right - frame.left;
  const int outer_height = frame.bottom - frame.top;
  const int x = (::GetSystemMetrics(SM_CXSCREEN) - outer_width) / 2;
  const int y = (::GetSystemMetrics(SM_CYSCREEN) - outer_height) / 2;
  hwnd_ = ::CreateWindowExW(kExStyle, kFormClass, title, kStyle, x, y, outer_width, outer_height,
                            nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
  ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  ::SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Form::form_proc));
}

Form::~Form() {
  if (hwnd_ != nullptr) ::DestroyWindow(hwnd_);
  for (const auto& [color, brush] : brushes_) ::DeleteObject(brush);
}

HWND Form::add_list(int x, int y, int width, int height) {
  const HWND list = ::CreateWindowExW(WS_EX_CONTROLPARENT, kListClass, L"",
                                      WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_CLIPCHILDREN, x, y,
                                      width, height, hwnd_, nullptr, nullptr, nullptr);
  ::SetWindowLongPtrW(list, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  ::SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Form::list_proc));
  content_heights_[list] = 0;
  set_content_height(list, 0);
  return list;
}

HWND Form::add_label(HWND parent, const std::string& text, int x, int y, int width, int height,
                     HFONT label_font, COLORREF color, COLORREF background, bool centred) {
  const HWND label = ::CreateWindowExW(0, L"STATIC", wide(text).c_str(),
                                       WS_CHILD | WS_VISIBLE | (centred ? SS_CENTER : SS_LEFT), x,
                                       y, width, height, parent, nullptr, nullptr, nullptr);
  ::SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(label_font), FALSE);
  label_colors_[label] = {color, background};
  return label;
}

HWND Form::add_button(HWND parent, const std::string& text, int x, int y, int width, int height,
                      HFONT button_font, Look look, std::function<void()> on_click) {
  const int id = next_id();
  const HWND button = ::CreateWindowExW(
      0, L"BUTTON", wide(text).c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, x, y,
      width, height, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
  ::SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(button_font), FALSE);
  looks_[button] = look;
  clicks_[id] = std::move(on_click);
  return button;
}

HWND Form::add_tick_box(HWND parent, const std::string& text, int x, int y, int width, int height,
                        HFONT box_font, Look look, bool ticked,
                        std::function<void(bool)> on_click) {
  look.tick_box = true;
  const HWND box = add_button(parent, text, x, y, width, height, box_font, look, {});
  // A click flips the tick, then tells the owner.
  clicks_[::GetDlgCtrlID(box)] = [this, box, on_click = std::move(on_click)] {
    set_ticked(box, !this->ticked(box));
    if (on_click) on_click(this->ticked(box));
  };
  ticks_[box] = ticked;
  return box;
}

bool Form::ticked(HWND box) const {
  const auto it = ticks_.find(box);
  return it != ticks_.end() && it->second;
}

void Form::set_ticked(HWND box, bool ticked) {
  ticks_[box] = ticked;
  ::InvalidateRect(box, nullptr, TRUE);
}

void Form::set_look(HWND control, Look look) {
  look.tick_box = looks_[control].tick_box;
  looks_[control] = look;
  ::InvalidateRect(control, nullptr, TRUE);
}

void Form::set_content_height(HWND list, int height) {
  content_heights_[list] = height;
  RECT client{};
  ::GetClientRect(list, &client);
  SCROLLINFO info{sizeof(info), SIF_RANGE | SIF_PAGE};
  info.nMin = 0;
  info.nMax = std::max(height - 1, 0);
  info.nPage = static_cast<UINT>(client.bottom);
  ::SetScrollInfo(list, SB_VERT, &info, TRUE);
}

void Form::scroll(HWND list, int delta) {
  SCROLLINFO info{sizeof(info), SIF_ALL};
  ::GetScrollInfo(list, SB_VERT, &info);
  const int limit = std::max(info.nMax - static_cast<int>(info.nPage) + 1, 0);
  const int position = std::clamp(info.nPos + delta, 0, limit);
  if (position == info.nPos) return;
  ::ScrollWindowEx(list, 0, info.nPos - position, nullptr, nullptr, nullptr, nullptr,
                   SW_SCROLLCHILDREN | SW_INVALIDATE | SW_ERASE);
  info.fMask = SIF_POS;
  info.nPos = position;
  ::SetScrollInfo(list, SB_VERT, &info, TRUE);
}

bool Form::run(int confirm_id) {
  confirm_id_ = confirm_id;
  ::ShowWindow(hwnd_, SW_SHOW);
  ::SetForegroundWindow(hwnd_);
  if (const HWND first = ::GetNextDlgTabItem(hwnd_, nullptr, FALSE)) ::SetFocus(first);
  MSG message{};
  while (!done_ && ::GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (!::IsDialogMessageW(hwnd_, &message)) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
  }
  ::ShowWindow(hwnd_, SW_HIDE);
  return confirmed_;
}

void Form::close(bool confirmed) {
  confirmed_ = confirmed;
  done_ = true;
  ::PostMessageW(hwnd_, WM_NULL, 0, 0);
}

void Form::cancel_from_anywhere(HWND hwnd) { ::PostMessageW(hwnd, kCancelMessage, 0, 0); }

void Form::draw(const DRAWITEMSTRUCT& item) {
  const auto look = looks_[item.hwndItem];
  RECT rect = item.rcItem;
  fill(item.hDC, rect, look.background);
  wchar_t text[512] = {};
  ::GetWindowTextW(item.hwndItem, text, 512);
  ::SetBkMode(item.hDC, TRANSPARENT);
  ::SetTextColor(item.hDC, look.text);
  if (look.tick_box) {
    const int top = (rect.bottom - rect.top - kBoxSize) / 2;
    RECT box{rect.left + 2, top, rect.left + 2 + kBoxSize, top + kBoxSize};
    fill(item.hDC, box, ticked(item.hwndItem) ? kAccent : kBox);
    if (ticked(item.hwndItem)) {
      const HPEN pen = ::CreatePen(PS_SOLID, 2, kText);
      const HGDIOBJ old = ::SelectObject(item.hDC, pen);
      ::MoveToEx(item.hDC, box.left + 3, box.top + 6, nullptr);
      ::LineTo(item.hDC, box.left + 5, box.top + 9);
      ::LineTo(item.hDC, box.left + 10, box.top + 3);
      ::SelectObject(item.hDC, old);
      ::DeleteObject(pen);
    }
    rect.left = box.right + 6;
  }
  const UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX |
                      (look.tick_box && !look.centred ? DT_LEFT : DT_CENTER);
  ::DrawTextW(item.hDC, text, -1, &rect, format);
  if (item.itemState & ODS_FOCUS) ::DrawFocusRect(item.hDC, &item.rcItem);
}

LRESULT Form::handle(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_COMMAND: {
      const int id = LOWORD(w);
      if (id == IDCANCEL) {
        close(false);
        return 0;
      }
      if (id == IDOK) {
        if (const auto it = clicks_.find(confirm_id_); it != clicks_.end()) it->second();
        return 0;
      }
      if (HIWORD(w) == BN_CLICKED) {
        if (const auto it = clicks_.find(id); it != clicks_.end()) it->second();
        return 0;
      }
      break;
    }
    case DM_GETDEFID:
      return MAKELRESULT(confirm_id_, DC_HASDEFID);
    case WM_DRAWITEM:
      draw(*reinterpret_cast<const DRAWITEMSTRUCT*>(l));
      return TRUE;
    case WM_CTLCOLORSTATIC: {
      const auto found = label_colors_.find(reinterpret_cast<HWND>(l));
      if (found == label_colors_.end()) break;
      const HDC dc = reinterpret_cast<HDC>(w);
      ::SetTextColor(dc, found->second.first);
      ::SetBkColor(dc, found->second.second);
      HBRUSH& brush = brushes_[found->second.second];
      if (brush == nullptr) brush = ::CreateSolidBrush(found->second.second);
      return reinterpret_cast<LRESULT>(brush);
    }
    case WM_ERASEBKGND: {
      RECT client{};
      ::GetClientRect(hwnd, &client);
      const bool list = content_heights_.contains(hwnd);
      fill(reinterpret_cast<HDC>(w), client, list ? kList : kWindow);
      if (list) {
        const HBRUSH border = ::CreateSolidBrush(kBorder);
        ::FrameRect(reinterpret_cast<HDC>(w), &client, border);
        ::DeleteObject(border);
      }
      return TRUE;
    }
    case WM_VSCROLL: {
      SCROLLINFO info{sizeof(info), SIF_ALL};
      ::GetScrollInfo(hwnd, SB_VERT, &info);
      int delta = 0;
      switch (LOWORD(w)) {
        case SB_LINEUP:
          delta = -kWheelStep;
          break;
        case SB_LINEDOWN:
          delta = kWheelStep;
          break;
        case SB_PAGEUP:
          delta = -static_cast<int>(info.nPage);
          break;
        case SB_PAGEDOWN:
          delta = static_cast<int>(info.nPage);
          break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
          delta = info.nTrackPos - info.nPos;
          break;
        default:
          break;
      }
      scroll(hwnd, delta);
      return 0;
    }
    case WM_MOUSEWHEEL:
      if (wheel_list_ != nullptr) {
        scroll(wheel_list_, -GET_WHEEL_DELTA_WPARAM(w) / WHEEL_DELTA * kWheelStep);
      }
      return 0;
    case WM_CLOSE:
    case kCancelMessage:
      close(false);
      return 0;
    default:
      break;
  }
  return ::DefWindowProcW(hwnd, message, w, l);
}

LRESULT CALLBACK Form::form_proc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  if (Form* form = form_of(hwnd)) return form->handle(hwnd, message, w, l);
  return ::DefWindowProcW(hwnd, message, w, l);
}

// A list passes its controls' notices to its form, as a dialog's own controls would.
LRESULT CALLBACK Form::list_proc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  Form* form = form_of(hwnd);
  if (form == nullptr) return ::DefWindowProcW(hwnd, message, w, l);
  if (message == WM_MOUSEWHEEL) return ::SendMessageW(form->hwnd_, message, w, l);
  return form->handle(hwnd, message, w, l);
}

}  // namespace auto_booster::win32ui
