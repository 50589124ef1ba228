#include "views/switch_cache.h"

#include <QAbstractButton>
#include <QLayout>
#include <QWidget>

#include "utils/logging.h"

namespace views {

QAbstractButton* row_switch(QWidget* row) {
  QLayout* content = row ? row->layout() : nullptr;
  if (!content) return nullptr;
  for (int i = 0; i < content->count(); ++i) {
    auto* button = qobject_cast<QAbstractButton*>(content->itemAt(i)->widget());
    if (button && button->isCheckable()) return button;
  }
  return nullptr;
}

void set_row_switches(const RowList& rows, const OptionRecord& values) {
  for (QWidget* row : rows) {
    if (!row) continue;
    const auto value = values.find(row->property("key").toString().toStdString());
    QAbstractButton* toggle = row_switch(row);
    if (value == values.end() || !value->is_boolean() || !toggle) continue;
    toggle->setChecked(value->get<bool>());
  }
}

bool apply_cached_state(const std::optional<utils::SwitchStates>& cache, OptionRecord& options,
                        const RowList& rows, std::string_view name) {
  if (!cache || cache->empty()) return false;
  for (const auto& [key, on] : *cache) options[key] = on;
  set_row_switches(rows, options);
  utils::get_logger("main")->info("Applied cached states for {}", name);
  return true;
}

}  // namespace views
