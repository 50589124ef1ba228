#include "platform/sim/tools/tool_language.h"

#ifdef _WIN32
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <iconv.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>

#include <fmt/format.h>

namespace sim {
namespace {

constexpr std::uint16_t kPrimaryMask = 0x3FF;

struct LanguageRow {
  std::uint16_t primary;
  std::uint16_t sublanguage;  // 0: any
  std::optional<ToolLanguage> language;
  unsigned oem_code_page;
};

// Primary language (and sublanguage where the script differs) to the simulator's texts and
// the OEM code page Windows uses for that locale.
constexpr auto kLanguages = std::to_array<LanguageRow>({
    {0x09, 0, ToolLanguage::english, 437},
    {0x0A, 0, ToolLanguage::spanish, 850},
    {0x07, 0, ToolLanguage::german, 850},
    {0x0C, 0, ToolLanguage::french, 850},
    {0x04, 0x02, ToolLanguage::chinese, 936},  // PRC
    {0x04, 0x04, ToolLanguage::chinese, 936},  // Singapore
    {0x04, 0, std::nullopt, 950},              // Traditional Chinese
    {0x11, 0, ToolLanguage::japanese, 932},
    {0x12, 0, std::nullopt, 949},
    {0x19, 0, std::nullopt, 866},
    {0x15, 0, std::nullopt, 852},
    {0x1F, 0, std::nullopt, 857},
    {0x10, 0, std::nullopt, 850},
    {0x13, 0, std::nullopt, 850},
    {0x16, 0, std::nullopt, 850},
    {0x1D, 0, std::nullopt, 850},
});

const LanguageRow* row_of(std::uint16_t langid) {
  const std::uint16_t primary = langid & kPrimaryMask;
  const std::uint16_t sublanguage = langid >> 10;
  for (const auto& row : kLanguages) {
    if (row.primary == primary && (row.sublanguage == 0 || row.sublanguage == sublanguage)) {
      return &row;
    }
  }
  return nullptr;
}

#ifdef _WIN32

// WideCharToMultiByte maps a character the page lacks to its best fit or '?', as the tools do.
std::string encode(std::string_view utf8, unsigned code_page) {
  const int length = static_cast<int>(utf8.size());
  const int wide_length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(wide_length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, wide.data(), wide_length);
  const int out_length =
      WideCharToMultiByte(code_page, 0, wide.data(), wide_length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(out_length), '\0');
  WideCharToMultiByte(code_page, 0, wide.data(), wide_length, out.data(), out_length, nullptr,
                      nullptr);
  return out;
}

#else

// Length of the UTF-8 sequence that starts with `lead`; 1 for a stray byte.
std::size_t sequence_length(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

struct Converter {
  explicit Converter(unsigned code_page)
      : handle(iconv_open(fmt::format("CP{}//TRANSLIT", code_page).c_str(), "UTF-8")) {}
  ~Converter() {
    if (handle != reinterpret_cast<iconv_t>(-1)) iconv_close(handle);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  iconv_t handle;
};

// One character at a time, so that a character the page lacks costs only itself: it becomes
// its transliteration or '?'.
std::string encode(std::string_view utf8, unsigned code_page) {
  const Converter converter(code_page);
  if (converter.handle == reinterpret_cast<iconv_t>(-1)) return std::string(utf8);
  std::string out;
  std::array<char, 16> buffer{};
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t length =
        std::min(sequence_length(static_cast<unsigned char>(utf8[i])), utf8.size() - i);
    char* in = const_cast<char*>(utf8.data() + i);
    std::size_t in_left = length;
    char* target = buffer.data();
    std::size_t out_left = buffer.size();
    if (iconv(converter.handle, &in, &in_left, &target, &out_left) ==
        static_cast<std::size_t>(-1)) {
      iconv(converter.handle, nullptr, nullptr, nullptr, nullptr);
      out.push_back('?');
    } else {
      out.append(buffer.data(), target);
    }
    i += length;
  }
  return out;
}

#endif

}  // namespace

std::optional<ToolLanguage> display_language(const Session& session) {
  const auto* row = row_of(session.parts.settings.ui_language());
  return row ? row->language : std::nullopt;
}

void note_language_fallback(const Session& session, std::string_view tool) {
  session.parts.settings.note_language_fallback(
      fmt::format("{} 0x{:04X}", tool, session.parts.settings.ui_language()));
}

std::string to_oem(const Session& session, std::string_view utf8) {
  const auto* row = row_of(session.parts.settings.ui_language());
  return encode(utf8, row ? row->oem_code_page : 437);
}

}  // namespace sim
