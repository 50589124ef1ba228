#pragma once

#include <optional>
#include <string_view>

#include "utils/app_state.h"
#include "views/option_records.h"
#include "views/view_context.h"

class QAbstractButton;
class QWidget;

namespace views {

// A switch row is a widget whose property "key" holds its option key and whose content row (its
// layout) holds its switch, a checkable button, as a direct item. The row's switch; null when
// it has none.
[[nodiscard]] QAbstractButton* row_switch(QWidget* row);

// Sets each row's switch from `values` where its key holds true or false; disabled rows too.
// UI thread; no handler runs.
void set_row_switches(const RowList& rows, const OptionRecord& values);

// Puts a page's cached live states on screen: every cached key into `options`, and each row's
// switch set from the record when its key is there. An absent or empty cache changes nothing
// and answers false. Setting a switch this way fires no user handler. The caller holds
// state_lock; nothing is refreshed.
bool apply_cached_state(const std::optional<utils::SwitchStates>& cache, OptionRecord& options,
                        const RowList& rows, std::string_view name);

}  // namespace views
