#pragma once

#include <array>
#include <cstdint>

namespace test_support {

// The Windows display languages whose tool output the probes are tested against.
struct DisplayLanguage {
  const char* name;
  std::uint16_t id;  // the user interface LANGID
};

inline constexpr std::array<DisplayLanguage, 6> kDisplayLanguages = {{
    {"English", 0x0409},
    {"Spanish", 0x0C0A},
    {"German", 0x0407},
    {"French", 0x040C},
    {"Chinese", 0x0804},
    {"Japanese", 0x0411},
}};

}  // namespace test_support
