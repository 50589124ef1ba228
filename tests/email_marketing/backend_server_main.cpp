// Runs a command while the stand-in backend serves on 127.0.0.1, and answers its exit status.
// The command finds the server in TORVANE_TEST_BACKEND ("http://127.0.0.1:{port}"). It lets a
// Windows test under Wine reach the same server as the native tests.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "test_support/backend_server.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s COMMAND [ARGS...]\n", argv[0]);
    return 2;
  }
  const test_support::BackendServer server;
  const std::string address = "http://127.0.0.1:" + std::to_string(server.port());
  setenv("TORVANE_TEST_BACKEND", address.c_str(), 1);
  const pid_t child = fork();
  if (child == 0) {
    execvp(argv[1], argv + 1);
    std::perror("execvp");
    _exit(127);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) < 0) return 1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
