/*
 * Turns quit signals into ordinary calls from Qt's event loop, where FOnQuit may do what a signal
 * handler may not. The constructor publishes the pair's write end in gSignalWrite, sets up the
 * notifier on the read end, and only then installs the handlers. When a byte arrives the notifier
 * calls Drain, which empties the pair and calls FOnQuit. gSignalWrite also marks that an object is
 * installed. The destructor puts the handlers back first, so that no signal writes to a closed
 * descriptor.
 */
#include "app/qt/quit_signals.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QSocketNotifier>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <string>

namespace kyrrowen {
namespace {

constexpr std::array<int, 3> kQuitSignals{SIGINT, SIGTERM, SIGHUP};

// The one thing a signal handler may reach: the pair's write end, or -1.
std::atomic<int> gSignalWrite{-1};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void OnQuitSignal(int /*signal*/) {
  // The handler may interrupt code that is about to look at errno, and write can change it, so the
  // old value is put back.
  const int saved = errno;
  const int fd = gSignalWrite.load();
  const char byte = 1;
  // A full pair already has a byte waiting: the call will come.
  if (fd >= 0) {
    [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
  }
  errno = saved;
}

std::runtime_error Failure(const char* what) {
  return std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

}  // namespace

TQuitSignals::TQuitSignals(std::function<void()> onQuit) : FOnQuit(std::move(onQuit)) {
  if (gSignalWrite.load() >= 0) throw std::runtime_error("the quit signals are taken in already");
  std::array<int, 2> pair{-1, -1};
  // Non-blocking at both ends: the handler must not wait on a full pair, and Drain must get EAGAIN
  // once the bytes are read.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pair.data()) != 0) {
    throw Failure("cannot make the quit signals' socket pair");
  }
  FRead = pair[0];
  FWrite = pair[1];
  gSignalWrite.store(FWrite);
  FNotifier = std::make_unique<QSocketNotifier>(FRead, QSocketNotifier::Read);
  QObject::connect(FNotifier.get(), &QSocketNotifier::activated, this, [this] { Drain(); });
  struct sigaction action {};
  action.sa_handler = OnQuitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < kQuitSignals.size(); ++i) {
    if (::sigaction(kQuitSignals[i], &action, &FPrevious[i]) != 0) {
      // The message is built before the clean-up, whose calls may overwrite errno.
      const std::runtime_error error = Failure("cannot take in a quit signal");
      // Only the handlers before i were replaced: a failure at i = 2 puts back 0 and 1.
      for (std::size_t j = 0; j < i; ++j) ::sigaction(kQuitSignals[j], &FPrevious[j], nullptr);
      gSignalWrite.store(-1);
      FNotifier.reset();
      ::close(FRead);
      ::close(FWrite);
      throw error;
    }
  }
}

TQuitSignals::~TQuitSignals() {
  for (std::size_t i = 0; i < kQuitSignals.size(); ++i) ::sigaction(kQuitSignals[i], &FPrevious[i], nullptr);
  gSignalWrite.store(-1);
  FNotifier.reset();
  ::close(FRead);
  ::close(FWrite);
}

void TQuitSignals::Drain() {
  std::array<char, 64> bytes{};
  bool any = false;
  for (;;) {
    const ssize_t got = ::read(FRead, bytes.data(), bytes.size());
    if (got > 0) {
      any = true;
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    break;  // empty (EAGAIN) or closed
  }
  // Two signals before the notifier runs leave two bytes and make one call.
  if (any && FOnQuit) FOnQuit();
}

}  // namespace kyrrowen
