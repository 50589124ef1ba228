#pragma once

#include <memory>
#include <vector>

#include "views/switch_page.h"
#include "views/view_context.h"

namespace views {

// The frames of the three switch pages.
[[nodiscard]] const SwitchPagePlan& quick_page_plan();
[[nodiscard]] const SwitchPagePlan& full_page_plan();
[[nodiscard]] const SwitchPagePlan& debloat_page_plan();

// The view builders of the Quick Optimize, Full Optimize and Debloat pages; each answers its
// page's parts, which keep the page alive.
[[nodiscard]] ViewParts build_quick_optimize_view(ViewContext& ctx);
[[nodiscard]] ViewParts build_full_optimize_view(ViewContext& ctx);
[[nodiscard]] ViewParts build_debloat_view(ViewContext& ctx);

// The same as the frame's screen builders take them.
[[nodiscard]] ViewBuilder quick_optimize_view_builder();
[[nodiscard]] ViewBuilder full_optimize_view_builder();
[[nodiscard]] ViewBuilder debloat_view_builder();

// The pages themselves, for tests that drive them beyond their parts.
[[nodiscard]] std::shared_ptr<SwitchPage> make_quick_optimize_page(ViewContext& ctx);
[[nodiscard]] std::shared_ptr<SwitchPage> make_full_optimize_page(ViewContext& ctx);
[[nodiscard]] std::shared_ptr<SwitchPage> make_debloat_page(ViewContext& ctx);

}  // namespace views
