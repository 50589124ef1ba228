/*
 * Pins down the default option records and the starting state of the game booster: which keys
 * exist, in what order and with which values. The order matters as much as the values, so the
 * records are read through their iteration order and the categories are compared as a whole list.
 * One test follows a record through its conversion into the form the optimizers take, where the
 * DNS provider leaves the switches for a field of its own.
 */
#include "views/option_records.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Keeps the record's own order, which the tests on first and last keys depend on. Sorted keys
// would put "privacy_cortana" ahead of "quick_power".
std::vector<std::string> keys_of(const views::OptionRecord& record) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : record.items()) keys.push_back(key);
  return keys;
}

TEST(OptionRecords, QuickDefaultsDifferOnlyInsideTheGamingAccount) {
  const auto normal = views::make_quick_optimize_options(false);
  const auto gaming = views::make_quick_optimize_options(true);
  // Fatal if it fails, because the loop looks up each gaming key in the normal record, and a
  // constant record cannot add a key that is absent.
  ASSERT_EQ(keys_of(normal), keys_of(gaming));
  ASSERT_EQ(normal.size(), 18u);
  EXPECT_EQ(keys_of(normal).front(), "quick_power");
  EXPECT_EQ(keys_of(normal).back(), "privacy_cortana");
  std::vector<std::string> off_in_gaming;
  for (const auto& [key, value] : gaming.items()) {
    EXPECT_EQ(normal[key], true) << key;
    if (value == false) off_in_gaming.push_back(key);
  }
  // Of the 18 switches, 7 are off and 11 stay on. The list is compared in record order, so moving
  // a key fails the test as well.
  EXPECT_EQ(off_in_gaming, (std::vector<std::string>{
                               "quick_power", "quick_cpu_priority", "quick_nagle", "quick_tcp",
                               "quick_network_throttling", "quick_prefetch", "privacy_cortana"}));
}

TEST(OptionRecords, FullRecordHoldsTheDnsProviderRightAfterTheGamingDns) {
  const auto full = views::make_full_optimize_options();
  const auto keys = keys_of(full);
  ASSERT_EQ(keys.size(), 32u) << "31 switches and the provider";
  // A missing key gives the index 32, one past the end. Then at + 1 is 33 and the bound check
  // stops the test before a neighbour is read.
  const auto at = std::find(keys.begin(), keys.end(), "network_dns_provider") - keys.begin();
  ASSERT_GT(at, 0);
  ASSERT_LT(at + 1, static_cast<long>(keys.size()));
  EXPECT_EQ(keys[at - 1], "network_dns_gaming");
  EXPECT_EQ(keys[at + 1], "network_nic_optimize");
  EXPECT_EQ(full["network_dns_provider"], "best");
  for (const auto& [key, value] : full.items()) {
    // The provider holds a string, so it cannot be compared with true like the switches around it.
    if (key == "network_dns_provider") continue;
    EXPECT_EQ(value, true) << key;
  }

  const optimizers::OptionsRecord run = views::to_options_record(full);
  EXPECT_EQ(run.values.size(), 31u) << "the provider is no switch";
  EXPECT_EQ(run.network_dns_provider, "best");
  EXPECT_TRUE(run.wanted("memory_svchost_split"));
}

TEST(OptionRecords, DebloatStartsWithNothingWanted) {
  const auto debloat = views::make_debloat_options();
  EXPECT_EQ(keys_of(debloat).front(), "remove_bloatware");
  EXPECT_EQ(keys_of(debloat).back(), "disable_recall");
  ASSERT_EQ(debloat.size(), 9u);
  for (const auto& [key, value] : debloat.items()) EXPECT_EQ(value, false) << key;
  // A record without a provider converts to no value, not to the "best" of the full record.
  EXPECT_EQ(views::to_options_record(debloat).network_dns_provider, std::nullopt);
}

TEST(GameBoosterState, StartsInactiveWithEachCategoryAtItsDefault) {
  const views::GameBoosterState state = views::make_game_booster_state();
  EXPECT_FALSE(state.active);
  EXPECT_EQ(state.stats.ram_freed, 0);
  EXPECT_EQ(state.stats.processes_killed, 0);
  // Checked before the list is read through the pointer, so a null fails the test instead of
  // crashing it.
  ASSERT_NE(state.categories, nullptr);
  const std::vector<views::CategoryChoices::Entry> expected = {
      {"browsers", true},   {"music", true},        {"communication", false},
      {"cloud_sync", true}, {"launchers", true},    {"adobe", true},
      {"office", true},     {"development", false}, {"misc", false}};
  EXPECT_EQ(state.categories->entries(), expected);
}

TEST(GameBoosterState, AChoiceReachesEveryHolderOfTheCategories) {
  views::GameBoosterState state = views::make_game_booster_state();
  // Copies the pointer and not the choices, so both names lead to one object. "communication"
  // starts as false, which makes the change visible through the read-only holder.
  const std::shared_ptr<const views::CategoryChoices> auto_booster_view = state.categories;
  EXPECT_TRUE(state.categories->set("communication", true));
  EXPECT_EQ(auto_booster_view->chosen("communication"), true);
  // An unknown name is refused and not added: set() answers false and a later query finds no
  // value.
  EXPECT_FALSE(state.categories->set("no_such_category", true));
  EXPECT_EQ(auto_booster_view->chosen("no_such_category"), std::nullopt);
}

}  // namespace
