/*
 * Turns signals into something a poll loop can wait on: the constructor blocks them and opens a
 * signalfd, and Take reads one at a time.
 */
#include "tests/vm/virtual_remote/signal_fd.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace vremote {

TSignalFd::TSignalFd(std::initializer_list<int> signals) {
  sigset_t set;
  sigemptyset(&set);
  for (const int s : signals) sigaddset(&set, s);
  // Unblocked signals would still take their default action instead of waiting in the descriptor.
  sigprocmask(SIG_BLOCK, &set, nullptr);
  FFd = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
  if (FFd < 0) throw std::system_error(errno, std::generic_category(), "signalfd");
}

TSignalFd::~TSignalFd() { ::close(FFd); }

std::optional<int> TSignalFd::Take() {
  signalfd_siginfo info{};
  // The descriptor does not block, so with no signal pending the read fails and the caller's loop
  // ends.
  if (::read(FFd, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) return std::nullopt;
  return static_cast<int>(info.ssi_signo);
}

}  // namespace vremote
