#include "optimizers/registry_tweak.h"

namespace optimizers {

bool write_tweak(SystemAccess& access, std::span<const TweakWrite> writes, Direction direction) {
  bool all_ok = true;
  for (const auto& w : writes) {
    bool ok = true;
    if (direction == Direction::apply) {
      ok = access._write_registry(w.hive, w.path, w.name, w.apply, w.type);
    } else if (w.on_restore == OnRestore::write) {
      ok = access._write_registry(w.hive, w.path, w.name, w.restore, w.type);
    } else if (w.on_restore == OnRestore::remove) {
      ok = access._delete_registry_value(w.hive, w.path, w.name);
    }
    all_ok = all_ok && ok;
  }
  return all_ok;
}

}  // namespace optimizers
