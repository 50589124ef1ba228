/*
 * Turns a password into one self-describing string and later checks a password against it.
 * hash_password draws a fresh salt and feeds it to the platform's key derivation; password_matches
 * takes the salt and cost back from the stored string, derives again and compares the whole
 * strings. Both go through one helper per platform, derive or run_crypt, which reports failure as
 * an empty string. A caller of hash_password must check for that before storing the result,
 * because password_matches reads an empty hash as "no password set".
 */
#include "platform/sim/state/password_hash.h"

#include <cstring>
#include <memory>
#include <vector>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <bcrypt.h>

#include <fmt/format.h>

#include "platform/sim/text.h"
#else
#include <crypt.h>
#endif

#include "platform/secret.h"

namespace sim {
namespace {

#ifdef _WIN32

// PBKDF2 with HMAC-SHA-256 from Windows' CNG, kept as "$pbkdf2-sha256$rounds$salt$digest".
constexpr std::string_view kScheme = "$pbkdf2-sha256$";
constexpr unsigned long kRounds = 100000;
constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kDigestBytes = 32;

// The rounds and salt are written into the result, so deriving again with values parsed from a
// stored string reproduces that string exactly when the password is the same.
std::string derive(std::string_view password, const std::vector<std::uint8_t>& salt,
                   unsigned long rounds) {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  if (!BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr,
                                                    BCRYPT_ALG_HANDLE_HMAC_FLAG))) {
    return {};
  }
  std::vector<std::uint8_t> phrase(password.begin(), password.end());
  std::vector<std::uint8_t> digest(kDigestBytes);
  const bool done = BCRYPT_SUCCESS(
      ::BCryptDeriveKeyPBKDF2(algorithm, phrase.data(), static_cast<ULONG>(phrase.size()),
                              const_cast<PUCHAR>(salt.data()), static_cast<ULONG>(salt.size()),
                              rounds, digest.data(), static_cast<ULONG>(digest.size()), 0));
  ::BCryptCloseAlgorithmProvider(algorithm, 0);
  platform::secure_wipe(phrase.data(), phrase.size());
  if (!done) return {};
  return fmt::format("{}{}${}${}", kScheme, rounds, hex_encode(salt), hex_encode(digest));
}

#else

// A NUL-terminated copy for crypt(3), wiped when it goes.
class TerminatedCopy {
 public:
  // The extra zero byte is the terminator; a string_view does not promise one.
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
  // crypt_data takes tens of kilobytes, so it goes on the heap rather than the stack.
  auto area = std::make_unique<CryptArea>();
  // Failure can show as null or as a string starting with '*', which no real hash does; both
  // become the empty string.
  const char* digest = crypt_rn(phrase.c_str(), setting, &area->data, sizeof(area->data));
  return digest != nullptr && digest[0] != '*' ? std::string(digest) : std::string();
}

#endif

}  // namespace

std::string hash_password(std::string_view password) {
#ifdef _WIN32
  std::vector<std::uint8_t> salt(kSaltBytes);
  // A null algorithm handle is accepted only together with the system-preferred flag.
  if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, salt.data(), static_cast<ULONG>(salt.size()),
                                        BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
    return {};
  }
  return derive(password, salt, kRounds);
#else
  char setting[CRYPT_GENSALT_OUTPUT_SIZE];
  // Null random bytes make the library draw the salt itself, and a count of 0 selects its default
  // cost.
  if (crypt_gensalt_rn("$y$", 0, nullptr, 0, setting, sizeof(setting)) == nullptr) return {};
  return run_crypt(password, setting);
#endif
}

bool password_matches(std::string_view password, std::string_view hash) {
  if (hash.empty()) return password.empty();
#ifdef _WIN32
  if (!hash.starts_with(kScheme)) return false;
  // After the scheme, "100000$<salt>$<digest>" splits into exactly three fields.
  const auto parts = split(hash.substr(kScheme.size()), '$');
  if (parts.size() != 3) return false;
  const auto salt = hex_decode(parts[1]);
  unsigned long rounds = 0;
  // An empty rounds field passes this loop with rounds still 0 and is refused below.
  for (const char c : parts[0]) {
    if (c < '0' || c > '9') return false;
    rounds = rounds * 10 + static_cast<unsigned long>(c - '0');
  }
  if (!salt || rounds == 0) return false;
  const std::string digest = derive(password, *salt, rounds);
#else
  // crypt(3) reads the method, cost and salt from the front of a full hash, so the stored hash
  // serves as the setting.
  const std::string setting(hash);
  const std::string digest = run_crypt(password, setting.c_str());
#endif
  return !digest.empty() && digest == hash;
}

}  // namespace sim
