#pragma once

#include "platform/process_tree.h"

namespace win32 {

// Walks the ToolHelp process list for the processes started under this one, ends each with
// TerminateProcess, then ends this process.
class OwnProcessTree final : public platform::OwnProcessTree {
 public:
  bool terminate_own_process_tree() override;
};

}  // namespace win32
