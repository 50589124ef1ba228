// Clean-up steps of the scan-driven run.
#include "optimizers/optimizer.h"
#include "utils/logging.h"

namespace optimizers {

// The maintenance family lands with its own change; until then both steps report that
// nothing was cleaned.
bool Torvane::_clean_temp_files() { return false; }

bool Torvane::_clear_shader_cache() { return false; }

}  // namespace optimizers
