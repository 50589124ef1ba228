#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace auto_booster::win32ui {

// The dialogs' colours (COLORREF) and fonts.
inline constexpr COLORREF kWindow = RGB(0x1e, 0x1e, 0x1e);
inline constexpr COLORREF kText = RGB(0xff, 0xff, 0xff);
inline constexpr COLORREF kAccent = RGB(0x4c, 0xaf, 0x50);
inline constexpr COLORREF kList = RGB(0x2d, 0x2d, 0x2d);
inline constexpr COLORREF kBorder = RGB(0x44, 0x44, 0x44);
inline constexpr COLORREF kBox = RGB(0x3d, 0x3d, 0x3d);
inline constexpr COLORREF kGrey = RGB(0x44, 0x44, 0x44);
inline constexpr COLORREF kMuted = RGB(0x88, 0x88, 0x88);
inline constexpr COLORREF kFaint = RGB(0x66, 0x66, 0x66);
inline constexpr COLORREF kStored = RGB(0x55, 0x55, 0x55);
inline constexpr COLORREF kButtonText = RGB(0xaa, 0xaa, 0xaa);
inline constexpr COLORREF kTab = RGB(0x25, 0x25, 0x25);

// "Segoe UI" in points, bold or not; made once and kept for the program's life.
[[nodiscard]] HFONT font(int points, bool bold = false);

[[nodiscard]] std::wstring wide(const std::string& utf8);

// What an owner-drawn control shows.
struct Look {
  COLORREF text = kText;
  COLORREF background = kWindow;
  bool tick_box = false;  // a box with a tick before the text
  bool centred = false;
};

// A top-level, fixed-size, topmost window whose controls are laid out by hand, with its own
// message loop. Buttons and tick boxes are drawn by the window, labels coloured by it.
class Form {
 public:
  Form(const wchar_t* title, int width, int height);
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;
  virtual ~Form();

  [[nodiscard]] HWND hwnd() const noexcept { return hwnd_; }

  // A scrolling list area; controls go into it with its own coordinates.
  HWND add_list(int x, int y, int width, int height);
  HWND add_label(HWND parent, const std::string& text, int x, int y, int width, int height,
                 HFONT label_font, COLORREF color, COLORREF background, bool centred = false);
  HWND add_button(HWND parent, const std::string& text, int x, int y, int width, int height,
                  HFONT button_font, Look look, std::function<void()> on_click);
  HWND add_tick_box(HWND parent, const std::string& text, int x, int y, int width, int height,
                    HFONT box_font, Look look, bool ticked, std::function<void(bool)> on_click);

  [[nodiscard]] bool ticked(HWND box) const;
  void set_ticked(HWND box, bool ticked);
  void set_look(HWND control, Look look);
  // The height a list's content reaches; the list scrolls over it.
  void set_content_height(HWND list, int height);
  // The list the mouse wheel scrolls.
  void set_wheel_list(HWND list) { wheel_list_ = list; }

  // Shows the window and runs its loop until close(); true when it was confirmed.
  bool run(int confirm_id);
  void close(bool confirmed);
  // Closes the window from another thread, as cancelled.
  static void cancel_from_anywhere(HWND hwnd);

 protected:
  [[nodiscard]] int next_id() { return next_id_++; }

 private:
  static LRESULT CALLBACK form_proc(HWND hwnd, UINT message, WPARAM w, LPARAM l);
  static LRESULT CALLBACK list_proc(HWND hwnd, UINT message, WPARAM w, LPARAM l);
  LRESULT handle(HWND hwnd, UINT message, WPARAM w, LPARAM l);
  void draw(const DRAWITEMSTRUCT& item);
  void scroll(HWND list, int delta);

  HWND hwnd_ = nullptr;
  int next_id_ = 100;
  int confirm_id_ = 0;
  bool done_ = false;
  bool confirmed_ = false;
  HWND wheel_list_ = nullptr;
  std::map<int, std::function<void()>> clicks_;
  std::map<HWND, Look> looks_;
  std::map<HWND, bool> ticks_;
  std::map<HWND, std::pair<COLORREF, COLORREF>> label_colors_;
  std::map<HWND, int> content_heights_;
  std::map<COLORREF, HBRUSH> brushes_;  // the labels' backgrounds, by colour
};

}  // namespace auto_booster::win32ui
