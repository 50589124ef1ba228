#include "platform/win32/registry.h"

#include <windows.h>

#include <sddl.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win32/handles.h"
#include "platform/win32/wide.h"

namespace win32 {
namespace {

using platform::Hive;
using platform::NamedRegValue;
using platform::RegStatus;
using platform::RegType;
using platform::RegValue;
using namespace std::string_view_literals;

constexpr const char* kTestKey = R"(Software\TorvaneWin32Test)";
constexpr const wchar_t* kTestKeyW = LR"(Software\TorvaneWin32Test)";

std::vector<std::uint8_t> utf16_bytes(std::u16string_view text) {
  std::vector<std::uint8_t> bytes;
  for (const char16_t c : text) {
    bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  return bytes;
}

std::vector<std::uint8_t> counting_bytes(std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
  return bytes;
}

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { (void)registry_.delete_tree(Hive::current_user, kTestKey); }
  void TearDown() override { (void)registry_.delete_tree(Hive::current_user, kTestKey); }

  static std::string path(const std::string& below) { return std::string(kTestKey) + "\\" + below; }

  // What is stored, read past our own decoding.
  static std::pair<DWORD, std::vector<std::uint8_t>> raw_value(const std::wstring& name) {
    DWORD type = 0;
    DWORD size = 0;
    const DWORD flags = RRF_RT_ANY | RRF_NOEXPAND | RRF_SUBKEY_WOW6464KEY;
    ::RegGetValueW(HKEY_CURRENT_USER, kTestKeyW, name.c_str(), flags, &type, nullptr, &size);
    std::vector<std::uint8_t> bytes(size);
    ::RegGetValueW(HKEY_CURRENT_USER, kTestKeyW, name.c_str(), flags, &type, bytes.data(), &size);
    bytes.resize(size);
    return {type, bytes};
  }

  static void set_raw(const std::wstring& name, DWORD type,
                      const std::vector<std::uint8_t>& bytes) {
    UniqueKey key;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, kTestKeyW, 0, nullptr, 0,
                                KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, key.put(), nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(::RegSetValueExW(key.get(), name.c_str(), 0, type, bytes.data(),
                               static_cast<DWORD>(bytes.size())),
              ERROR_SUCCESS);
  }

  Registry registry_;
};

struct StoredCase {
  const char* name;
  RegValue value;
  std::vector<std::uint8_t> stored;
};

TEST_F(RegistryTest, EveryTypeIsStoredAsWindowsStoresItAndReadsBack) {
  const StoredCase cases[] = {
      {"DwordMax", RegValue::dword(4294967295u), {0xFF, 0xFF, 0xFF, 0xFF}},
      {"Dword", RegValue::dword(0x01020304u), {0x04, 0x03, 0x02, 0x01}},
      {"Qword",
       RegValue::qword(0x8877665544332211u),
       {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}},
      {"Text", RegValue::sz("Grüße – 日本"), utf16_bytes(u"Grüße – 日本\0"sv)},
      {"EmptyText", RegValue::sz(""), utf16_bytes(u"\0"sv)},
      {"Expandable", RegValue::expand_sz(R"(%SystemRoot%\System32)"),
       utf16_bytes(u"%SystemRoot%\\System32\0"sv)},
      {"List", RegValue::multi_sz({"one", "Grüße", "日本"}),
       utf16_bytes(u"one\0Grüße\0日本\0\0"sv)},
      {"EmptyList", RegValue::multi_sz({}), utf16_bytes(u"\0"sv)},
      {"Binary", RegValue::binary(counting_bytes(40)), counting_bytes(40)},
      {"EmptyBinary", RegValue::binary({}), {}},
  };
  for (const StoredCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(registry_.write(Hive::current_user, kTestKey, c.name, c.value), RegStatus::ok);
    const auto [type, bytes] = raw_value(to_wide(c.name).value());
    EXPECT_EQ(type, static_cast<DWORD>(c.value.type));
    EXPECT_EQ(bytes, c.stored);
    const auto read = registry_.read(Hive::current_user, kTestKey, c.name);
    ASSERT_EQ(read.status, RegStatus::ok);
    EXPECT_EQ(read.value, c.value);
  }
}

struct ReadCase {
  const wchar_t* name;
  DWORD type;
  std::vector<std::uint8_t> stored;
  RegValue expected;
};

TEST_F(RegistryTest, ValuesOfOtherWritersLoseOnlyTheirTerminators) {
  const ReadCase cases[] = {
      {L"NoTerminator", REG_SZ, utf16_bytes(u"abc"), RegValue::sz("abc")},
      {L"TwoTerminators", REG_SZ, utf16_bytes(u"abc\0\0"sv), RegValue::sz("abc")},
      {L"InnerNul", REG_SZ, utf16_bytes(u"a\0b\0"sv), RegValue::sz(std::string("a\0b", 3))},
      {L"ListWithoutEnd", REG_MULTI_SZ, utf16_bytes(u"x\0y"sv), RegValue::multi_sz({"x", "y"})},
      {L"ListEndsAtEmptyItem", REG_MULTI_SZ, utf16_bytes(u"x\0\0y\0\0"sv),
       RegValue::multi_sz({"x"})},
      {L"ShortDword", REG_DWORD, {1, 2}, {RegType::dword, std::vector<std::uint8_t>{1, 2}}},
      {L"BigEndian",
       REG_DWORD_BIG_ENDIAN,
       {0, 0, 0, 1},
       {static_cast<RegType>(REG_DWORD_BIG_ENDIAN), std::vector<std::uint8_t>{0, 0, 0, 1}}},
      {L"None", REG_NONE, {9}, {RegType::none, std::vector<std::uint8_t>{9}}},
  };
  for (const ReadCase& c : cases) {
    const std::string name = to_utf8(c.name);
    SCOPED_TRACE(name);
    set_raw(c.name, c.type, c.stored);
    const auto read = registry_.read(Hive::current_user, kTestKey, name);
    ASSERT_EQ(read.status, RegStatus::ok);
    EXPECT_EQ(read.value, c.expected);
  }
}

TEST_F(RegistryTest, MissingKeysAndValuesAreNotFound) {
  ASSERT_EQ(registry_.write(Hive::current_user, kTestKey, "Present", RegValue::dword(1)),
            RegStatus::ok);
  EXPECT_EQ(registry_.read(Hive::current_user, kTestKey, "Absent").status, RegStatus::not_found);
  EXPECT_EQ(registry_.read(Hive::current_user, path("NoKey"), "Present").status,
            RegStatus::not_found);
  EXPECT_EQ(registry_.subkeys(Hive::current_user, path("NoKey")).status, RegStatus::not_found);
  EXPECT_EQ(registry_.values(Hive::current_user, path("NoKey")).status, RegStatus::not_found);
  EXPECT_EQ(registry_.delete_tree(Hive::current_user, path("NoKey")), RegStatus::not_found);
}

TEST_F(RegistryTest, WriteCreatesMissingKeysButWriteExistingDoesNot) {
  EXPECT_EQ(registry_.write_existing(Hive::current_user, path("A\\B"), "V", RegValue::dword(1)),
            RegStatus::not_found);
  EXPECT_EQ(registry_.read(Hive::current_user, path("A\\B"), "V").status, RegStatus::not_found);
  EXPECT_EQ(registry_.subkeys(Hive::current_user, kTestKey).status, RegStatus::not_found);

  ASSERT_EQ(registry_.write(Hive::current_user, path("A\\B"), "V", RegValue::dword(1)),
            RegStatus::ok);
  ASSERT_EQ(registry_.write_existing(Hive::current_user, path("A\\B"), "V", RegValue::dword(2)),
            RegStatus::ok);
  EXPECT_EQ(registry_.read(Hive::current_user, path("A\\B"), "V").value, RegValue::dword(2));
}

TEST_F(RegistryTest, DataThatDoesNotFitItsTypeIsRefusedUnwritten) {
  const RegValue mismatched{RegType::dword, std::string("4")};
  EXPECT_EQ(registry_.write(Hive::current_user, kTestKey, "V", mismatched), RegStatus::failed);
  EXPECT_EQ(registry_.read(Hive::current_user, kTestKey, "V").status, RegStatus::not_found);
}

TEST_F(RegistryTest, DeletingAMissingValueSucceedsButAMissingKeyIsNotFound) {
  ASSERT_EQ(registry_.write(Hive::current_user, kTestKey, "V", RegValue::sz("x")), RegStatus::ok);
  EXPECT_EQ(registry_.delete_value(Hive::current_user, kTestKey, "V"), RegStatus::ok);
  EXPECT_EQ(registry_.read(Hive::current_user, kTestKey, "V").status, RegStatus::not_found);
  EXPECT_EQ(registry_.delete_value(Hive::current_user, kTestKey, "V"), RegStatus::ok);
  EXPECT_EQ(registry_.delete_value(Hive::current_user, path("NoKey"), "V"), RegStatus::not_found);
}

TEST_F(RegistryTest, DeleteTreeRemovesTheKeyWithEverythingBelow) {
  ASSERT_EQ(registry_.write(Hive::current_user, path("Tree\\A\\Deep"), "V", RegValue::dword(1)),
            RegStatus::ok);
  ASSERT_EQ(registry_.write(Hive::current_user, path("Tree"), "W", RegValue::sz("x")),
            RegStatus::ok);
  ASSERT_EQ(registry_.write(Hive::current_user, path("Kept"), "V", RegValue::dword(1)),
            RegStatus::ok);

  EXPECT_EQ(registry_.delete_tree(Hive::current_user, path("Tree\\")), RegStatus::ok);
  EXPECT_EQ(registry_.subkeys(Hive::current_user, kTestKey).value,
            std::vector<std::string>{"Kept"});
  EXPECT_EQ(registry_.delete_tree(Hive::current_user, ""), RegStatus::failed);
}

TEST_F(RegistryTest, EnumerationListsSubkeysAndTypedValues) {
  for (const char* name : {"Beta", "Alpha", "Gamma – ß"}) {
    ASSERT_EQ(registry_.write(Hive::current_user, path(name), "", RegValue::dword(0)),
              RegStatus::ok);
  }
  // Longer than any fixed first guess at the name and data buffers.
  const std::string long_name(300, 'n');
  const std::vector<NamedRegValue> written = {
      {"", RegValue::sz("default")},
      {"Count", RegValue::dword(7)},
      {long_name, RegValue::binary(counting_bytes(5000))},
      {"Paths", RegValue::multi_sz({"a", "b"})},
  };
  for (const NamedRegValue& v : written) {
    ASSERT_EQ(registry_.write(Hive::current_user, kTestKey, v.name, v.value), RegStatus::ok);
  }

  auto subkeys = registry_.subkeys(Hive::current_user, kTestKey);
  ASSERT_EQ(subkeys.status, RegStatus::ok);
  std::ranges::sort(subkeys.value);
  EXPECT_EQ(subkeys.value, (std::vector<std::string>{"Alpha", "Beta", "Gamma – ß"}));

  auto values = registry_.values(Hive::current_user, kTestKey);
  ASSERT_EQ(values.status, RegStatus::ok);
  std::ranges::sort(values.value, {}, &NamedRegValue::name);
  auto expected = written;
  std::ranges::sort(expected, {}, &NamedRegValue::name);
  EXPECT_EQ(values.value, expected);
}

// A key whose access list lets everyone read but nobody write.
class ReadOnlyKey {
 public:
  explicit ReadOnlyKey(const std::wstring& path) : path_(path) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;KR;;;WD)", SDDL_REVISION_1,
                                                           &descriptor, nullptr);
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor, FALSE};
    UniqueKey key;
    created_ = ::RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0,
                                 KEY_READ | KEY_WOW64_64KEY, &attributes, key.put(),
                                 nullptr) == ERROR_SUCCESS;
    ::LocalFree(descriptor);
  }
  ReadOnlyKey(const ReadOnlyKey&) = delete;
  ReadOnlyKey& operator=(const ReadOnlyKey&) = delete;
  // The owner may always change the access list, so the key can be opened up for removal.
  ~ReadOnlyKey() {
    UniqueKey key;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, WRITE_DAC | KEY_WOW64_64KEY,
                        key.put()) != ERROR_SUCCESS) {
      return;
    }
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;;KA;;;WD)", SDDL_REVISION_1,
                                                           &descriptor, nullptr);
    ::RegSetKeySecurity(key.get(), DACL_SECURITY_INFORMATION, descriptor);
    ::LocalFree(descriptor);
  }

  [[nodiscard]] bool created() const { return created_; }
  [[nodiscard]] bool refuses_writes() const {
    UniqueKey key;
    return ::RegOpenKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, KEY_SET_VALUE | KEY_WOW64_64KEY,
                           key.put()) == ERROR_ACCESS_DENIED;
  }

 private:
  std::wstring path_;
  bool created_ = false;
};

TEST_F(RegistryTest, RefusedAccessIsToldApart) {
  ASSERT_EQ(registry_.write(Hive::current_user, kTestKey, "V", RegValue::dword(1)), RegStatus::ok);
  const ReadOnlyKey locked(std::wstring(kTestKeyW) + L"\\Locked");
  ASSERT_TRUE(locked.created());
  // Wine does not check the access lists of registry keys.
  if (!locked.refuses_writes()) GTEST_SKIP() << "this registry does not enforce access lists";
  const std::string locked_path = path("Locked");
  EXPECT_EQ(registry_.write(Hive::current_user, locked_path, "V", RegValue::dword(1)),
            RegStatus::access_denied);
  EXPECT_EQ(registry_.write_existing(Hive::current_user, locked_path, "V", RegValue::dword(1)),
            RegStatus::access_denied);
  EXPECT_EQ(registry_.delete_value(Hive::current_user, locked_path, "V"), RegStatus::access_denied);
  EXPECT_EQ(registry_.read(Hive::current_user, locked_path, "V").status, RegStatus::not_found);
}

}  // namespace
}  // namespace win32
