#include "views/view_context.h"

#include <algorithm>

#include "platform/system_clock.h"
#include "views/ui_helpers.h"

namespace views {

void merge_nav(NavigationConfig& config, const ViewParts& parts) {
  config.entries.containers.insert(parts.nav.containers.begin(), parts.nav.containers.end());
  config.entries.buttons.insert(parts.nav.buttons.begin(), parts.nav.buttons.end());
  config.entries.widgets.insert(parts.nav.widgets.begin(), parts.nav.widgets.end());
  config.entries.callbacks.insert(parts.nav.callbacks.begin(), parts.nav.callbacks.end());
  if (parts.buttons) config.view_buttons_map.emplace(parts.view_id, parts.buttons);
  if (parts.rest_color) config.rest_colors.emplace(parts.view_id, *parts.rest_color);
}

platform::Sleeper& context_sleeper(const ViewContext& ctx) {
  static platform::SystemClock system;
  return ctx.sleeper ? *ctx.sleeper : system;
}

void show_info_texts(const ViewContext& ctx, std::string_view title_key,
                     std::string_view content_key) {
  if (!ctx.show_info_dialog) return;
  const std::string lang = ctx.get_lang();
  ctx.show_info_dialog(to_qstring(ctx.get_text(title_key, lang)),
                       to_qstring(ctx.get_text(content_key, lang)));
}

std::optional<std::size_t> view_position(std::string_view view_id) {
  const auto it = std::find(kViewOrder.begin(), kViewOrder.end(), view_id);
  if (it == kViewOrder.end()) return std::nullopt;
  return static_cast<std::size_t>(it - kViewOrder.begin());
}

}  // namespace views
