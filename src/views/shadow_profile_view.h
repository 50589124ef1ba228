#pragma once

#include "views/view_context.h"

namespace views {

// The gaming-account screen: the create panel (two password fields and the create button)
// while no account exists, the ready panel (switch and delete) while it exists, the active
// panel (no buttons) inside it. Its operations run on workers with a progress bar; the screen
// stays usable meanwhile. Answers no parts when the context has no gaming-account object.
[[nodiscard]] std::vector<ViewParts> build_shadow_profile_view(ViewContext& ctx);

}  // namespace views
