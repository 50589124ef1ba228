#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace platform {

// Overwrites `size` bytes at `data` with zeros in a way the compiler may not leave out.
void secure_wipe(void* data, std::size_t size) noexcept;

// A secret text, a password, in UTF-8. It has one owner at a time and overwrites its bytes when
// it is dropped; there is no copy, no conversion to a string and no formatting of it.
class SecretText {
 public:
  SecretText() noexcept = default;
  // Copies `text`; the caller wipes its own copy.
  explicit SecretText(std::string_view text);
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;
  SecretText(SecretText&& other) noexcept;
  SecretText& operator=(SecretText&& other) noexcept;
  ~SecretText();

  [[nodiscard]] std::string_view view() const noexcept { return {data_.get(), size_}; }
  [[nodiscard]] bool empty() const noexcept { return size_ == 0; }
  // The number of characters (Unicode code points) it holds.
  [[nodiscard]] std::size_t characters() const noexcept;

 private:
  void wipe() noexcept;

  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
};

}  // namespace platform
