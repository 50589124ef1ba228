// Starts a child that would outlive it, prints the child's id and then ends its own process
// tree.
#include <cstdio>

#include "platform/win32/own_process_tree.h"
#include "platform/win32/processes.h"

int main() {
  win32::Processes processes;
  auto child = processes.start({"ping", "-n", "60", "127.0.0.1"});
  if (!child) return 3;
  std::printf("%u\n", static_cast<unsigned>(child->pid()));
  std::fflush(stdout);
  win32::OwnProcessTree tree;
  tree.terminate_own_process_tree();
  return 4;
}
