#include "platform/secret.h"

#include <algorithm>
#include <utility>

namespace platform {

void secure_wipe(void* data, std::size_t size) noexcept {
  if (data == nullptr) return;
  // Stores through a volatile pointer count as observable, so they survive optimisation.
  volatile unsigned char* bytes = static_cast<volatile unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = 0;
}

SecretText::SecretText(std::string_view text)
    : data_(text.empty() ? nullptr : std::make_unique<char[]>(text.size())), size_(text.size()) {
  std::copy(text.begin(), text.end(), data_.get());
}

SecretText::SecretText(SecretText&& other) noexcept
    : data_(std::move(other.data_)), size_(std::exchange(other.size_, 0)) {}

SecretText& SecretText::operator=(SecretText&& other) noexcept {
  if (this != &other) {
    wipe();
    data_ = std::move(other.data_);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

SecretText::~SecretText() { wipe(); }

std::size_t SecretText::characters() const noexcept {
  // Every byte but a UTF-8 continuation byte begins a character.
  return static_cast<std::size_t>(std::count_if(data_.get(), data_.get() + size_, [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

void SecretText::wipe() noexcept {
  secure_wipe(data_.get(), size_);
  data_.reset();
  size_ = 0;
}

}  // namespace platform
