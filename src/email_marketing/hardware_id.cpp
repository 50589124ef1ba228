#include "email_marketing/hardware_id.h"

#include <charconv>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>

#include "utils/json_io.h"
#include "utils/logging.h"
#include "utils/sha256.h"

namespace email_marketing {
namespace {

constexpr std::uint64_t kNodeMask = (std::uint64_t{1} << 48) - 1;
// The multicast bit of the first octet: no adapter has such an address, so a made-up one can
// never equal a real one.
constexpr std::uint64_t kMulticastBit = std::uint64_t{1} << 40;

std::optional<std::uint64_t> read_node(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::uint64_t node = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), node);
  if (error != std::errc() || end == text.data() || node > kNodeMask) return std::nullopt;
  return node;
}

std::uint64_t kept_random_node(const std::filesystem::path& data_dir) {
  const auto file = data_dir / kNodeFileName;
  if (const auto node = read_node(file)) return *node;
  std::random_device random;
  const std::uint64_t made =
      (((std::uint64_t{random()} << 32) | random()) & kNodeMask) | kMulticastBit;
  std::string error;
  if (!utils::write_file_atomically(file, std::to_string(made), &error)) {
    utils::get_logger("email_marketing")
        ->warn("Could not keep the machine identifier's stand-in address: {}", error);
  }
  return made;
}

std::string architecture(platform::SystemInfo& system) {
  // A 32-bit process on 64-bit Windows sees the native architecture only in this one.
  if (auto native = system.environment("PROCESSOR_ARCHITEW6432")) return *native;
  return system.environment("PROCESSOR_ARCHITECTURE").value_or("");
}

}  // namespace

std::string hardware_id_source(platform::SystemInfo& system,
                               const std::filesystem::path& data_dir) {
  const std::uint64_t mac = system.first_mac_address().value_or(0);
  const std::uint64_t node = mac != 0 ? mac : kept_random_node(data_dir);
  return system.computer_name().value_or("") + "-" + architecture(system) + "-" +
         std::to_string(node);
}

std::string get_hardware_id(platform::SystemInfo& system, const std::filesystem::path& data_dir) {
  return utils::sha256_hex(hardware_id_source(system, data_dir));
}

}  // namespace email_marketing
