#include "platform/sim/state/password_hash.h"

#include <crypt.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/secret.h"

namespace sim {
namespace {

// A NUL-terminated copy for crypt(3), wiped when it goes.
class TerminatedCopy {
 public:
  explicit TerminatedCopy(std::string_view text) : bytes_(text.size() + 1, '\0') {
    std::memcpy(bytes_.data(), text.data(), text.size());
  }
  TerminatedCopy(const TerminatedCopy&) = delete;
  TerminatedCopy& operator=(const TerminatedCopy&) = delete;
  ~TerminatedCopy() { platform::secure_wipe(bytes_.data(), bytes_.size()); }
  [[nodiscard]] const char* c_str() const { return bytes_.data(); }

 private:
  std::vector<char> bytes_;
};

// crypt(3)'s working memory, which sees the password, wiped when it goes.
struct CryptArea {
  crypt_data data{};
  CryptArea() = default;
  CryptArea(const CryptArea&) = delete;
  CryptArea& operator=(const CryptArea&) = delete;
  ~CryptArea() { platform::secure_wipe(&data, sizeof(data)); }
};

std::string run_crypt(std::string_view password, const char* setting) {
  const TerminatedCopy phrase(password);
  auto area = std::make_unique<CryptArea>();
  const char* digest = crypt_rn(phrase.c_str(), setting, &area->data, sizeof(area->data));
  return digest != nullptr && digest[0] != '*' ? std::string(digest) : std::string();
}

}  // namespace

std::string hash_password(std::string_view password) {
  char setting[CRYPT_GENSALT_OUTPUT_SIZE];
  if (crypt_gensalt_rn("$y$", 0, nullptr, 0, setting, sizeof(setting)) == nullptr) return {};
  return run_crypt(password, setting);
}

bool password_matches(std::string_view password, std::string_view hash) {
  if (hash.empty()) return password.empty();
  const std::string setting(hash);
  const std::string digest = run_crypt(password, setting.c_str());
  return !digest.empty() && digest == hash;
}

}  // namespace sim
