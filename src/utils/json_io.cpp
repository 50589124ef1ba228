#include "utils/json_io.h"

#include <atomic>
#include <fstream>
#include <iterator>
#include <random>

#include <fmt/format.h>

namespace utils {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// A name beside `file` that no other writer of this or another process picks.
std::filesystem::path temp_path_for(const std::filesystem::path& file) {
  static std::atomic<unsigned> counter{0};
  thread_local std::mt19937_64 random{std::random_device{}()};
  const auto name = fmt::format("{}.{:x}{:04x}.tmp", file.filename().string(), random(),
                                counter.fetch_add(1) & 0xffffu);
  return file.parent_path() / name;
}

bool fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

bool stopped(const WriteStop& stop, WriteStage stage) { return stop && stop(stage); }

const nlohmann::ordered_json* member(const nlohmann::ordered_json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

}  // namespace

std::string dump_json(const nlohmann::ordered_json& value) {
  return value.dump(2, ' ', true, nlohmann::ordered_json::error_handler_t::replace);
}

std::string dump_json_line(const nlohmann::ordered_json& value) {
  const auto leaf = [](const nlohmann::ordered_json& v) {
    return v.dump(-1, ' ', true, nlohmann::ordered_json::error_handler_t::replace);
  };
  if (value.is_object()) {
    std::string out = "{";
    for (auto it = value.begin(); it != value.end(); ++it) {
      if (it != value.begin()) out += ", ";
      out += leaf(nlohmann::ordered_json(it.key())) + ": " + dump_json_line(it.value());
    }
    return out + "}";
  }
  if (value.is_array()) {
    std::string out = "[";
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (i > 0) out += ", ";
      out += dump_json_line(value[i]);
    }
    return out + "]";
  }
  return leaf(value);
}

bool write_file_atomically(const std::filesystem::path& file, std::string_view data,
                           std::string* error, const WriteStop& stop) {
  const auto temp = temp_path_for(file);
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return fail(error, fmt::format("cannot create {}", temp.string()));
    const auto half = data.size() / 2;
    out.write(data.data(), static_cast<std::streamsize>(half));
    out.flush();
    if (stopped(stop, WriteStage::temp_partly_written)) return fail(error, "write stopped");
    out.write(data.data() + half, static_cast<std::streamsize>(data.size() - half));
    out.close();
    if (!out) {
      std::error_code ignored;
      std::filesystem::remove(temp, ignored);
      return fail(error, fmt::format("cannot write {}", temp.string()));
    }
  }
  if (stopped(stop, WriteStage::temp_written)) return fail(error, "write stopped");
  std::error_code ec;
  std::filesystem::rename(temp, file, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    return fail(error, fmt::format("cannot replace {}: {}", file.string(), ec.message()));
  }
  return true;
}

bool write_json_file(const std::filesystem::path& file, const nlohmann::ordered_json& value,
                     std::string* error, JsonLayout layout, const WriteStop& stop) {
  const std::string text = layout == JsonLayout::line ? dump_json_line(value) : dump_json(value);
  return write_file_atomically(file, text, error, stop);
}

JsonFile read_json_file(const std::filesystem::path& file) {
  JsonFile result;
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) {
    result.status = ec ? JsonFile::Status::unreadable : JsonFile::Status::missing;
    result.error = ec ? ec.message() : "";
    return result;
  }
  std::ifstream in(file, std::ios::binary);
  std::string text;
  bool read = in.is_open();
  try {
    if (read) text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } catch (const std::exception&) {
    read = false;  // a folder of that name, or a read error below the stream
  }
  if (!read || in.bad()) {
    result.status = JsonFile::Status::unreadable;
    result.error = fmt::format("cannot read {}", file.string());
    return result;
  }
  if (std::string_view(text).starts_with(kUtf8Bom)) text.erase(0, kUtf8Bom.size());
  try {
    result.value = nlohmann::ordered_json::parse(text);
    result.status = JsonFile::Status::ok;
  } catch (const nlohmann::json::exception& e) {
    result.status = JsonFile::Status::malformed;
    result.error = e.what();
  }
  return result;
}

std::optional<bool> json_bool(const nlohmann::ordered_json& object, std::string_view key) {
  const auto* value = member(object, key);
  if (!value || !value->is_boolean()) return std::nullopt;
  return value->get<bool>();
}

std::optional<std::string> json_string(const nlohmann::ordered_json& object, std::string_view key) {
  const auto* value = member(object, key);
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

std::optional<double> json_number(const nlohmann::ordered_json& object, std::string_view key) {
  const auto* value = member(object, key);
  if (!value || !value->is_number()) return std::nullopt;
  return value->get<double>();
}

}  // namespace utils
