// Appends the moment it runs (CLOCK_MONOTONIC, seconds) to FILE, then
// becomes COMMAND: the start of a program, stamped without a second
// program's start in between.
//
//   stamp_exec FILE COMMAND [ARG...]
#include <unistd.h>

#include <cstdio>
#include <ctime>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s FILE COMMAND [ARG...]\n", argv[0]);
    return 2;
  }
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  if (std::FILE* const file = std::fopen(argv[1], "a")) {
    std::fprintf(file, "%.6f\n", static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9);
    std::fclose(file);
  }
  execvp(argv[2], argv + 2);
  std::perror(argv[2]);
  return 127;
}
