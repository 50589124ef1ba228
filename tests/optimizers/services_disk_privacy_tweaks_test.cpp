// Edge rules of the services, disk and privacy tweaks that the row table does not show.
#include <gtest/gtest.h>

#include "test_support/display_languages.h"
#include "test_support/engine_fixture.h"

namespace optimizers {
namespace {

using platform::Hive;
using platform::RegValue;

class ServicesDiskPrivacyTweaksTest : public test_support::EngineTest {};

TEST_F(ServicesDiskPrivacyTweaksTest, FeedbackRestoreFailsOnlyWhenItsKeyIsMissing) {
  EXPECT_FALSE(engine_->_restore_feedback()) << "a fresh Windows has no Siuf\\Rules key";
  ASSERT_TRUE(engine_->_disable_feedback());
  EXPECT_TRUE(engine_->_restore_feedback());
  EXPECT_TRUE(engine_->_restore_feedback()) << "a missing value alone is success";
  EXPECT_FALSE(engine_->_is_feedback_disabled());
}

TEST_F(ServicesDiskPrivacyTweaksTest, ValueStoredAsTextReadsNotInForce) {
  struct Row {
    Hive hive;
    const char* path;
    const char* name;
    bool (Torvane::*probe)();
  };
  // Absent, the last two read in force; a "0" stored as text is no DWORD 0 for any of them.
  const Row rows[] = {
      {Hive::current_user, R"(SOFTWARE\Microsoft\Windows\CurrentVersion\AdvertisingInfo)",
       "Enabled", &Torvane::_is_advertising_disabled},
      {Hive::local_machine, R"(SYSTEM\CurrentControlSet\Control\Power)", "HibernateEnabled",
       &Torvane::_is_hibernation_disabled},
      {Hive::current_user, R"(SOFTWARE\Microsoft\Avalon.Graphics)", "DisableHWAcceleration",
       &Torvane::_is_hwaccel_enabled},
  };
  for (const auto& row : rows) {
    ASSERT_EQ(machine_->raw_registry().write(row.hive, row.path, row.name, RegValue::sz("0")),
              platform::RegStatus::ok);
    EXPECT_FALSE((engine_.get()->*row.probe)()) << row.name;
    ASSERT_EQ(machine_->raw_registry().write(row.hive, row.path, row.name, RegValue::dword(0)),
              platform::RegStatus::ok);
    EXPECT_TRUE((engine_.get()->*row.probe)()) << row.name;
  }
}

TEST_F(ServicesDiskPrivacyTweaksTest, HibernationWithoutItsValueReadsInForce) {
  ASSERT_EQ(
      machine_->raw_registry().delete_value(
          Hive::local_machine, R"(SYSTEM\CurrentControlSet\Control\Power)", "HibernateEnabled"),
      platform::RegStatus::ok);
  EXPECT_TRUE(engine_->_is_hibernation_disabled());
}

TEST_F(ServicesDiskPrivacyTweaksTest, SearchIndexingAndContentDeliveryShareTheWebSearchPolicy) {
  machine_->set_admin(true);
  const auto web_search = [&] {
    return read(Hive::local_machine, R"(SOFTWARE\Policies\Microsoft\Windows\Windows Search)",
                "DisableWebSearch");
  };
  ASSERT_TRUE(engine_->_disable_content_delivery());
  ASSERT_TRUE(engine_->_disable_search_indexing());
  ASSERT_TRUE(engine_->_restore_search_indexing());
  EXPECT_FALSE(web_search());
  EXPECT_TRUE(engine_->_is_content_delivery_disabled());
  EXPECT_TRUE(engine_->_is_cortana_disabled()) << "AllowCortana stays 0";
}

TEST_F(ServicesDiskPrivacyTweaksTest, LastAccessIsReadByItsNumberInEveryDisplayLanguage) {
  machine_->set_admin(true);
  for (const auto language : test_support::kDisplayLanguages) {
    SCOPED_TRACE(language.name);
    machine_->set_ui_language(language.id);
    for (const int value : {0, 1, 2, 3}) {
      ASSERT_TRUE(machine_->processes().run(
          {"fsutil", "behavior", "set", "DisableLastAccess", std::to_string(value)},
          TIMEOUT_SHORT));
      const auto fallbacks = machine_->language_fallbacks();
      EXPECT_EQ(engine_->_is_ssd_optimized(), value == 1 || value == 3) << value;
      EXPECT_EQ(machine_->language_fallbacks(), fallbacks) << "fsutil spoke the language";
    }
  }
}

TEST_F(ServicesDiskPrivacyTweaksTest, SsdStateOfAStandardUserComesFromTheValueFsutilKeeps) {
  EXPECT_FALSE(engine_->_is_ssd_optimized());
  EXPECT_TRUE(engine_->_optimize_ssd());
  EXPECT_TRUE(engine_->_flush_elevated_operations());
  EXPECT_TRUE(engine_->_is_ssd_optimized()) << "fsutil refuses a standard user; the registry";
  machine_->set_admin(true);
  EXPECT_TRUE(engine_->_is_ssd_optimized());
}

}  // namespace
}  // namespace optimizers
