#include "tools/doctor/stop_signals.h"

#include <cerrno>
#include <ctime>
#include <utility>

namespace doctor {

TStopSignals::TStopSignals(std::function<void()> onStop) : FOnStop(std::move(onStop)) {
  sigemptyset(&FSignals);
  sigaddset(&FSignals, SIGINT);
  sigaddset(&FSignals, SIGTERM);
  sigaddset(&FSignals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &FSignals, &FBefore);
  FWaiter = std::jthread([this](const std::stop_token& stop) {
    // A short wait, so that the destructor's stop request is seen.
    const timespec wait{0, 50'000'000};
    while (!stop.stop_requested()) {
      if (sigtimedwait(&FSignals, nullptr, &wait) < 0) continue;  // EAGAIN or EINTR
      FRequested.store(true);
      if (FOnStop) FOnStop();
    }
  });
}

TStopSignals::~TStopSignals() {
  FWaiter.request_stop();
  FWaiter.join();
  pthread_sigmask(SIG_SETMASK, &FBefore, nullptr);
}

}  // namespace doctor
