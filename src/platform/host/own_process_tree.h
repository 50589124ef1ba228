#pragma once

#include "platform/process_tree.h"

namespace host {

// Kills the processes below this one with SIGKILL, then ends this one with status 0.
class OwnProcessTree final : public platform::OwnProcessTree {
 public:
  bool terminate_own_process_tree() override;
};

}  // namespace host
