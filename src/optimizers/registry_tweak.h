#pragma once

#include <span>
#include <string>

#include "optimizers/elevated_batch.h"
#include "optimizers/system_access.h"

namespace optimizers {

// What a restorer does with a value its applier wrote.
enum class OnRestore {
  write,   // write the restore value
  leave,   // leave the applied value in place
  remove,  // delete the value
};

// One registry value of a tweak: what the applier writes and what the restorer does.
struct TweakWrite {
  Hive hive;
  std::string path;
  std::string name;
  platform::RegType type;
  RegistryWriteValue apply;
  RegistryWriteValue restore{};
  OnRestore on_restore = OnRestore::write;
};

enum class Direction { apply, restore };

// Writes every value of `writes` in order, going on after a failed write; true when every
// write (or delete) answered true.
bool write_tweak(SystemAccess& access, std::span<const TweakWrite> writes, Direction direction);

}  // namespace optimizers
