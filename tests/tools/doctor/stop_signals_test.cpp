/*
 * Sends real signals to the test's own process and checks that a TStopSignals turns each into a
 * stop request and a call, and that destroying it restores the thread's signal mask.
 */
#include "tools/doctor/stop_signals.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "tests/support/watchdog.h"

namespace {

TEST(StopSignals, ASignalToTheProcessBecomesAStopRequest) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    std::mutex mutex;
    std::condition_variable told;
    bool called = false;
    const doctor::TStopSignals stop([&] {
      const std::lock_guard lock(mutex);
      called = true;
      told.notify_all();
    });
    EXPECT_FALSE(stop.Requested());
    ASSERT_EQ(::kill(::getpid(), signal), 0);
    std::unique_lock lock(mutex);
    // The predicate also covers a call made before the wait began, whose notification would
    // otherwise be missed.
    EXPECT_TRUE(told.wait_for(lock, wmtest::kGuard, [&] { return called; })) << signal;
    EXPECT_TRUE(stop.Requested()) << signal;
  }
}

TEST(StopSignals, TheSignalMaskComesBack) {
  sigset_t before;
  // With a null set, this only reads the mask.
  pthread_sigmask(SIG_SETMASK, nullptr, &before);
  { const doctor::TStopSignals stop({}); }
  sigset_t after;
  pthread_sigmask(SIG_SETMASK, nullptr, &after);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    EXPECT_EQ(sigismember(&after, signal), sigismember(&before, signal)) << signal;
  }
}

}  // namespace
