#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "optimizers/optimizer.h"

namespace test_support {

// Looks a switch row up by its option key on any page.
inline const optimizers::SwitchRow& row_of(std::string_view key) {
  for (const auto page : {optimizers::SwitchPage::quick, optimizers::SwitchPage::full,
                          optimizers::SwitchPage::debloat}) {
    for (const auto& row : optimizers::page_table(page)) {
      if (row.key == key) return row;
    }
  }
  throw std::out_of_range(std::string(key));
}

}  // namespace test_support
