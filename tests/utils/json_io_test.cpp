#include "utils/json_io.h"

#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "test_support/file_bytes.h"
#include "test_support/sandbox.h"

namespace {

using test_support::read_bytes;
using test_support::write_bytes;

TEST(DumpJson, KeepsKeyOrderEscapesNonAsciiAndEndsWithoutLineBreak) {
  nlohmann::ordered_json value = nlohmann::ordered_json::object();
  value["zeta"] = 1;
  value["name"] = "Caf\xC3\xA9 \xE2\x98\x95 \xF0\x9D\x84\x9E";
  value["list"] = {0.5, 16384.0, "x"};
  value["empty"] = nlohmann::ordered_json::object();
  value["alpha"] = false;
  EXPECT_EQ(utils::dump_json(value),
            "{\n"
            "  \"zeta\": 1,\n"
            "  \"name\": \"Caf\\u00e9 \\u2615 \\ud834\\udd1e\",\n"
            "  \"list\": [\n"
            "    0.5,\n"
            "    16384.0,\n"
            "    \"x\"\n"
            "  ],\n"
            "  \"empty\": {},\n"
            "  \"alpha\": false\n"
            "}");
}

TEST(DumpJson, ReplacesInvalidUtf8InsteadOfFailing) {
  const nlohmann::ordered_json value = {{"k", std::string("a\xFF"
                                                          "b")}};
  EXPECT_EQ(utils::dump_json(value), "{\n  \"k\": \"a\\ufffdb\"\n}");
}

TEST(DumpJsonLine, OneLineWithBlankAfterCommasAndColons) {
  nlohmann::ordered_json value = nlohmann::ordered_json::object();
  value["name"] = "Caf\xC3\xA9";
  value["hive"] = 2147483649u;
  value["key_path"] = nullptr;
  value["list"] = {1, 15.62, 100.0, false};
  value["empty_object"] = nlohmann::ordered_json::object();
  value["empty_list"] = nlohmann::ordered_json::array();
  value["nested"] = {{"a", {{"b", "c"}}}};
  EXPECT_EQ(utils::dump_json_line(value),
            "{\"name\": \"Caf\\u00e9\", \"hive\": 2147483649, \"key_path\": null, "
            "\"list\": [1, 15.62, 100.0, false], \"empty_object\": {}, \"empty_list\": [], "
            "\"nested\": {\"a\": {\"b\": \"c\"}}}");
}

class AtomicWriteTest : public ::testing::TestWithParam<utils::WriteStage> {
 protected:
  test_support::Sandbox sandbox_;
};

TEST_P(AtomicWriteTest, InterruptedWriteLeavesTheOldFileWhole) {
  const auto file = sandbox_.path() / "data.json";
  const std::string old_bytes = "{\n  \"old\": true\n}";
  write_bytes(file, old_bytes);

  std::string error;
  const bool written =
      utils::write_file_atomically(file, std::string(4096, 'n'), &error,
                                   [&](utils::WriteStage stage) { return stage == GetParam(); });

  EXPECT_FALSE(written);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(read_bytes(file), old_bytes);

  ASSERT_TRUE(utils::write_file_atomically(file, "new"));
  EXPECT_EQ(read_bytes(file), "new");
}

INSTANTIATE_TEST_SUITE_P(EveryStage, AtomicWriteTest,
                         ::testing::Values(utils::WriteStage::temp_partly_written,
                                           utils::WriteStage::temp_written));

TEST(AtomicWrite, CompletedWriteLeavesNoTemporaryFile) {
  test_support::Sandbox sandbox;
  ASSERT_TRUE(utils::write_file_atomically(sandbox.path() / "a.json", "1"));
  ASSERT_TRUE(utils::write_file_atomically(sandbox.path() / "a.json", "2"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(sandbox.path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST(AtomicWrite, MissingFolderFailsWithAReason) {
  test_support::Sandbox sandbox;
  std::string error;
  EXPECT_FALSE(utils::write_file_atomically(sandbox.path() / "no" / "a.json", "1", &error));
  EXPECT_FALSE(error.empty());
}

TEST(ReadJsonFile, TellsMissingMalformedAndOkApart) {
  test_support::Sandbox sandbox;
  const auto file = sandbox.path() / "f.json";
  EXPECT_EQ(utils::read_json_file(file).status, utils::JsonFile::Status::missing);

  write_bytes(file, "{\"a\": ");
  const auto broken = utils::read_json_file(file);
  EXPECT_EQ(broken.status, utils::JsonFile::Status::malformed);
  EXPECT_FALSE(broken.error.empty());

  write_bytes(file, "\xEF\xBB\xBF{\"b\": 2, \"a\": 1}");
  const auto with_bom = utils::read_json_file(file);
  ASSERT_EQ(with_bom.status, utils::JsonFile::Status::ok);
  EXPECT_EQ(with_bom.value.begin().key(), "b");

  const auto folder = sandbox.path() / "folder.json";
  std::filesystem::create_directory(folder);
  EXPECT_EQ(utils::read_json_file(folder).status, utils::JsonFile::Status::unreadable);
}

TEST(JsonReaders, WrongTypeCountsAsMissing) {
  const auto object = nlohmann::ordered_json::parse(
      R"({"flag": true, "text": "x", "number": 2.5, "flag_text": "true", "text_number": 3})");
  EXPECT_EQ(utils::json_bool(object, "flag"), true);
  EXPECT_EQ(utils::json_bool(object, "flag_text"), std::nullopt);
  EXPECT_EQ(utils::json_string(object, "text"), "x");
  EXPECT_EQ(utils::json_string(object, "text_number"), std::nullopt);
  EXPECT_EQ(utils::json_number(object, "number"), 2.5);
  EXPECT_EQ(utils::json_number(object, "text"), std::nullopt);
  EXPECT_EQ(utils::json_bool(object, "absent"), std::nullopt);
  EXPECT_EQ(utils::json_bool(nlohmann::ordered_json::array({true}), "flag"), std::nullopt);
}

}  // namespace
