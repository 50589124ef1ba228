// Starts a grandchild that would outlive it, prints the grandchild's id and then ends its own
// process tree. The grandchild is an ordinary program of the machine.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "platform/host/own_process_tree.h"

extern char** environ;

int main() {
  pid_t grandchild = 0;
  char sleep_path[] = "/bin/sleep";
  char seconds[] = "60";
  char* args[] = {sleep_path, seconds, nullptr};
  if (posix_spawn(&grandchild, sleep_path, nullptr, nullptr, args, environ) != 0) return 3;
  std::printf("%d\n", static_cast<int>(grandchild));
  std::fflush(stdout);
  host::OwnProcessTree tree;
  tree.terminate_own_process_tree();
  return 4;
}
