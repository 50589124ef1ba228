#include "platform/sim/tools/tool_language.h"

#include <array>
#include <cstdint>

namespace sim {
namespace {

constexpr std::uint16_t kPrimaryMask = 0x3FF;
constexpr std::uint16_t kSpanish = 0x0A;
constexpr std::uint16_t kGerman = 0x07;

struct OemChar {
  char32_t code_point;
  unsigned char oem;
};

// The letters the tools' Spanish and German texts use.
constexpr auto kCodePage850 = std::to_array<OemChar>({
    {U'á', 0xA0}, {U'é', 0x82}, {U'í', 0xA1}, {U'ó', 0xA2}, {U'ú', 0xA3},
    {U'ñ', 0xA4}, {U'Á', 0xB5}, {U'É', 0x90}, {U'Í', 0xD6}, {U'Ó', 0xE0},
    {U'Ú', 0xE9}, {U'Ñ', 0xA5}, {U'ä', 0x84}, {U'ö', 0x94}, {U'ü', 0x81},
    {U'Ä', 0x8E}, {U'Ö', 0x99}, {U'Ü', 0x9A}, {U'ß', 0xE1},
});

// The code point starting at `i`, advancing `i`; U+FFFD for a broken sequence.
char32_t next_code_point(std::string_view text, std::size_t& i) {
  const auto lead = static_cast<unsigned char>(text[i++]);
  if (lead < 0x80) return lead;
  const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
  if (extra < 0) return U'\uFFFD';
  char32_t code = lead & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      return U'\uFFFD';
    }
    code = (code << 6) | (static_cast<unsigned char>(text[i++]) & 0x3F);
  }
  return code;
}

}  // namespace

ToolLanguage tool_language(const Session& session) {
  switch (session.parts.settings.ui_language() & kPrimaryMask) {
    case kSpanish:
      return ToolLanguage::spanish;
    case kGerman:
      return ToolLanguage::german;
    default:
      return ToolLanguage::english;
  }
}

std::string to_oem(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const char32_t code = next_code_point(utf8, i);
    if (code < 0x80) {
      out.push_back(static_cast<char>(code));
      continue;
    }
    char mapped = '?';
    for (const auto& c : kCodePage850) {
      if (c.code_point == code) mapped = static_cast<char>(c.oem);
    }
    out.push_back(mapped);
  }
  return out;
}

}  // namespace sim
