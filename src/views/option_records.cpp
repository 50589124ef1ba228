#include "views/option_records.h"

#include <algorithm>

#include "optimizers/optimizer.h"

namespace views {
namespace {

template <std::size_t N>
OptionRecord all_set(const std::array<std::string_view, N>& keys, bool value) {
  OptionRecord record = OptionRecord::object();
  for (const std::string_view key : keys) record[std::string(key)] = value;
  return record;
}

}  // namespace

OptionRecord make_quick_optimize_options(bool is_shadow_profile) {
  OptionRecord record = all_set(kQuickOptionKeys, true);
  if (is_shadow_profile) {
    for (const std::string_view key : kQuickOffInGamingAccount) record[std::string(key)] = false;
  }
  return record;
}

OptionRecord make_full_optimize_options() {
  OptionRecord record = OptionRecord::object();
  for (const std::string_view key : kFullOptionKeys) {
    record[std::string(key)] = true;
    if (key == kDnsProviderAfter) record[std::string(kDnsProviderKey)] = kDefaultDnsProvider;
  }
  return record;
}

OptionRecord make_debloat_options() { return all_set(kDebloatOptionKeys, false); }

optimizers::OptionsRecord to_options_record(const OptionRecord& record) {
  optimizers::OptionsRecord options;
  if (!record.is_object()) return options;
  for (const auto& [key, value] : record.items()) {
    if (value.is_boolean()) options.values[key] = value.get<bool>();
  }
  const auto provider = record.find(kDnsProviderKey);
  if (provider != record.end() && provider->is_string()) {
    options.network_dns_provider = provider->get<std::string>();
  }
  return options;
}

std::optional<bool> CategoryChoices::chosen(std::string_view id) const {
  const auto it = std::find_if(entries_.begin(), entries_.end(),
                               [&](const Entry& entry) { return entry.first == id; });
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

bool CategoryChoices::set(std::string_view id, bool chosen) {
  const auto it = std::find_if(entries_.begin(), entries_.end(),
                               [&](const Entry& entry) { return entry.first == id; });
  if (it == entries_.end()) return false;
  it->second = chosen;
  return true;
}

CategoryChoices default_booster_categories() {
  optimizers::BoosterCategoryChoice entries;
  for (const auto& [id, category] : optimizers::Torvane::get_game_booster_categories()) {
    entries.emplace_back(std::string(id), category->default_on);
  }
  return CategoryChoices(std::move(entries));
}

GameBoosterState make_game_booster_state() {
  return {.active = false,
          .categories = std::make_shared<CategoryChoices>(default_booster_categories()),
          .stats = {}};
}

}  // namespace views
