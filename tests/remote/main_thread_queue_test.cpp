/*
 * Exercises a queue that lets worker threads run calls on the thread that created it. A worker
 * hands its call to Synchronize and blocks; the main thread runs it from RunPending or RunUntil,
 * and the outcome, a return or an exception, goes back to that worker. The wake hook runs on the
 * worker after the call is queued. Tests use it, or atomic flags, to bring both threads to a known
 * point before checking. Waits that could hang on a wrong queue sit in a scope with a watchdog,
 * and workers are joined before their plain variables are read.
 */
#include <kyrrowen/remote/main_thread_queue.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <functional>
#include <iostream>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <kyrrowen/remote/wm_error.h>
#include "tests/support/pump.h"
#include "tests/support/watchdog.h"

namespace wm {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using wmtest::kGuard;

using wmtest::TWatchdog;

// Counts the calls queued for the main thread, through the wake hook, so a
// test can wait until a worker is blocked in Synchronize.
class TQueuedCounter {
 public:
  // The hook holds this object's address, so no worker may call Synchronize once the counter is
  // gone. The tests declare it after the queue and join their worker before leaving the scope.
  explicit TQueuedCounter(TwmMainThreadQueue& queue) {
    queue.SetWakeHook([this] {
      {
        const std::lock_guard lock(FMutex);
        ++FQueued;
        FHookThreads.push_back(std::this_thread::get_id());
      }
      FCv.notify_all();
    });
  }
  // The count is the total since construction and does not go down when calls are run. Gives false
  // when kGuard passes first, which the tests turn into a failure instead of a hang.
  bool WaitFor(int count) {
    std::unique_lock lock(FMutex);
    return FCv.wait_for(lock, kGuard, [&] { return FQueued >= count; });
  }
  std::vector<std::thread::id> HookThreads() {
    const std::lock_guard lock(FMutex);
    return FHookThreads;
  }

 private:
  std::mutex FMutex;
  std::condition_variable FCv;
  int FQueued = 0;
  std::vector<std::thread::id> FHookThreads;
};

using wmtest::PumpUntil;

TEST(MainThreadQueue, WorkerCallRunsOnTheMainThreadAndTheWorkerWaitsForIt) {
  TwmMainThreadQueue queue;
  TQueuedCounter queued(queue);
  const auto mainId = std::this_thread::get_id();
  std::atomic<bool> workerReturned{false};
  std::thread::id ranOn;
  // Starts as true so that a call which never runs fails the check below, just as one that runs
  // too late does.
  bool returnedBeforeCall = true;

  std::thread worker([&] {
    queue.Synchronize([&] {
      ranOn = std::this_thread::get_id();
      returnedBeforeCall = workerReturned.load();
    });
    workerReturned.store(true);
  });
  // Once the hook has fired the call is in the queue, so RunPending below must find exactly one.
  // Without this wait it could look too early and return 0.
  ASSERT_TRUE(queued.WaitFor(1));
  // Give a worker that does not wait every chance to run ahead.
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(workerReturned.load()) << "Synchronize returned before the main thread ran the call";
  EXPECT_EQ(queue.RunPending(), 1u);
  worker.join();

  EXPECT_EQ(ranOn, mainId);
  EXPECT_FALSE(returnedBeforeCall);
  EXPECT_TRUE(workerReturned.load());
  // The hook runs on the worker, which is what lets the application post a
  // wake-up to its main thread.
  const auto hookThreads = queued.HookThreads();
  ASSERT_EQ(hookThreads.size(), 1u);
  EXPECT_NE(hookThreads[0], mainId);
}

TEST(MainThreadQueue, WhatTheCallThrowsIsThrownAgainInTheWorkerNotOnTheMainThread) {
  struct Case {
    const char* name;
    std::function<void()> raise;
    std::string expected;  // what the worker finds in what()
  };
  const std::vector<Case> cases = {
      {"runtime_error", [] { throw std::runtime_error("broken handler"); }, "broken handler"},
      {"TwmError", [] { throw TwmError(kMsgIndexOutOfRange); }, kMsgIndexOutOfRange},
      {"logic_error", [] { throw std::out_of_range("index"); }, "index"},
      {"not an exception class", [] { throw 42; }, "int 42"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TwmMainThreadQueue queue;
    TQueuedCounter queued(queue);
    // Still "nothing" at the end means that Synchronize returned normally and the error was lost.
    std::string caught = "nothing";
    std::thread worker([&] {
      try {
        queue.Synchronize(c.raise);
      } catch (const TwmError& e) {
        caught = e.what();
      } catch (const std::exception& e) {
        caught = e.what();
      } catch (int value) {
        caught = "int " + std::to_string(value);
      }
    });
    ASSERT_TRUE(queued.WaitFor(1));
    std::size_t ran = 0;
    // The call throws while RunPending is running it, yet the exception must stay inside. A call
    // that threw still counts as run, hence the 1 checked below.
    EXPECT_NO_THROW(ran = queue.RunPending());
    worker.join();
    EXPECT_EQ(ran, 1u);
    EXPECT_EQ(caught, c.expected);
  }
}

TEST(MainThreadQueue, TheTypeOfTheThrownErrorSurvivesTheHandOver) {
  TwmMainThreadQueue queue;
  TQueuedCounter queued(queue);
  // Looks at the handler that matches, not at the text: an error copied into another exception
  // type could keep its message and still miss a catch of TwmError.
  bool caughtAsTwmError = false;
  std::thread worker([&] {
    try {
      queue.Synchronize([] { throw TwmError(kMsgDataSizeLimit); });
    } catch (const TwmError&) {
      caughtAsTwmError = true;
    } catch (...) {
    }
  });
  ASSERT_TRUE(queued.WaitFor(1));
  queue.RunPending();
  worker.join();
  EXPECT_TRUE(caughtAsTwmError);
}

// A worker whose wake hook throws: Synchronize gives the hook's error back,
// and the call it queued is taken back before its frame is left, so no later
// RunPending reaches it. The worker stays alive until the main thread has
// tried, so that a call left behind would run rather than crash the test.
TEST(MainThreadQueue, AThrowingWakeHookTakesTheCallBackAndSynchronizeThrowsItsError) {
  struct Case {
    const char* name;
    std::function<void()> hook;
  };
  const std::vector<Case> cases = {
      {"bad_alloc", [] { throw std::bad_alloc(); }},
      {"runtime_error", [] { throw std::runtime_error("no wake-up"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TwmMainThreadQueue queue;
    queue.SetWakeHook(c.hook);
    int runs = 0;
    const std::function<void()> call = [&] { ++runs; };
    // The worker sets threw or returned, whichever way Synchronize ends, and the main thread waits
    // for either. A hook error that was swallowed therefore shows as a failed check and not as an
    // endless wait.
    std::atomic<bool> threw{false};
    std::atomic<bool> returned{false};
    std::atomic<bool> mainTried{false};
    std::thread worker([&] {
      try {
        queue.Synchronize(call);
        returned.store(true);
      } catch (const std::exception&) {
        threw.store(true);
      }
      while (!mainTried.load()) std::this_thread::yield();
    });
    {
      TWatchdog watchdog("Synchronize with a throwing wake hook");
      while (!threw.load() && !returned.load()) std::this_thread::yield();
    }
    EXPECT_TRUE(threw.load());
    EXPECT_EQ(queue.RunPending(), 0u) << "the call of a Synchronize that has returned is still queued";
    // Lets the worker go only now that RunPending has looked at the queue; the join below would
    // wait for ever without it.
    mainTried.store(true);
    worker.join();
    EXPECT_EQ(runs, 0);
  }
}

// The main thread took the call while the hook was still running: the hook's
// error is moot then, and Synchronize waits for the call and gives its
// outcome, as without a hook.
TEST(MainThreadQueue, AHookThatThrowsAfterTheMainThreadTookTheCallStillWaitsForIt) {
  struct Case {
    const char* name;
    bool callThrows;
    const char* expected;  // what the worker sees
  };
  const std::vector<Case> cases = {
      {"call returns", false, "returned"},
      {"call throws", true, "call's error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TwmMainThreadQueue queue;
    std::atomic<bool> callStarted{false};
    std::atomic<bool> hookThrowing{false};
    std::atomic<bool> callFinished{false};
    bool finishedBeforeReturn = false;
    // Hook and call wait for each other to force one order. The main thread takes the call and
    // sets callStarted; the hook, on the worker, sees it, sets hookThrowing and throws; only then
    // does the call go on to sleep, set callFinished and end.
    queue.SetWakeHook([&] {
      while (!callStarted.load()) std::this_thread::yield();
      hookThrowing.store(true);
      throw std::runtime_error("no wake-up");
    });
    std::string seen = "nothing";
    std::thread worker([&] {
      try {
        queue.Synchronize([&] {
          callStarted.store(true);
          while (!hookThrowing.load()) std::this_thread::yield();
          // Give a Synchronize that leaves early every chance to do so.
          std::this_thread::sleep_for(20ms);
          callFinished.store(true);
          if (c.callThrows) throw std::logic_error("call's error");
        });
        seen = "returned";
      } catch (const std::logic_error& e) {
        seen = e.what();
      } catch (const std::exception& e) {
        // The hook's runtime_error is no logic_error and would land here, so "other: no wake-up"
        // tells that it hid the call's own outcome.
        seen = std::string("other: ") + e.what();
      }
      // Reached after a return and after a throw alike, so both rows check that the call had ended
      // before Synchronize did.
      finishedBeforeReturn = callFinished.load();
    });
    {
      // RunPending gives 0 until the worker has queued its call, then 1 even when that call
      // throws, which ends the loop in both rows.
      TWatchdog watchdog("a call taken while its hook throws");
      while (queue.RunPending() == 0) std::this_thread::yield();
    }
    worker.join();
    EXPECT_EQ(seen, c.expected);
    EXPECT_TRUE(finishedBeforeReturn) << "Synchronize returned while the main thread still ran its call";
  }
}

TEST(MainThreadQueue, SynchronizeOnTheMainThreadRunsAtOnceWithoutPumping) {
  TwmMainThreadQueue queue;
  TQueuedCounter queued(queue);
  int runs = 0;
  {
    TWatchdog watchdog("Synchronize on the main thread");
    // A call queued here could never be served, since the thread that should run it would be the
    // one waiting. The watchdog turns such a deadlock into a failure.
    queue.Synchronize([&] { ++runs; });
  }
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(queue.RunPending(), 0u) << "a call from the main thread must not be queued";
  EXPECT_TRUE(queued.HookThreads().empty());
  EXPECT_TRUE(queue.IsMainThread());

  // Its error reaches the caller directly.
  EXPECT_THROW(queue.Synchronize([] { throw TwmError(kMsgInvalidRawData); }), TwmError);
}

// The creating thread has ended before the question is asked, and the test's thread is the first
// to call a method. A queue that took its first caller for the main thread would answer true. The
// ids cannot coincide, because the test's thread was alive all along.
TEST(MainThreadQueue, TheMainThreadIsTheCreatorNotTheFirstCaller) {
  std::unique_ptr<TwmMainThreadQueue> queue;
  std::thread creator([&] { queue = std::make_unique<TwmMainThreadQueue>(); });
  creator.join();
  EXPECT_FALSE(queue->IsMainThread());
}

TEST(MainThreadQueue, RunPendingWithNothingQueuedRunsNothing) {
  TwmMainThreadQueue queue;
  EXPECT_EQ(queue.RunPending(), 0u);
}

TEST(MainThreadQueue, CallsFromSeveralWorkersAllRunAndEachGetsItsOwnError) {
  constexpr int kWorkers = 6;
  constexpr int kCallsEach = 50;
  TwmMainThreadQueue queue;
  const auto mainId = std::this_thread::get_id();
  std::atomic<int> finished{0};
  std::vector<int> runsPerWorker(kWorkers, 0);  // touched on the main thread only
  // Each worker writes only its own element, and the sums are read after the joins, so no lock is
  // needed.
  std::vector<int> errorsPerWorker(kWorkers, 0);
  std::atomic<bool> offMain{false};

  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&, w] {
      for (int i = 0; i < kCallsEach; ++i) {
        try {
          queue.Synchronize([&, w, i] {
            if (std::this_thread::get_id() != mainId) offMain.store(true);
            ++runsPerWorker[static_cast<std::size_t>(w)];
            // Odd workers fail every third call.
            if (w % 2 == 1 && i % 3 == 0) throw std::runtime_error(std::to_string(w));
          });
        } catch (const std::runtime_error& e) {
          // The text is the number of the worker whose call threw. An error handed to the wrong
          // worker fails this comparison and leaves the count short.
          if (e.what() == std::to_string(w)) ++errorsPerWorker[static_cast<std::size_t>(w)];
        }
      }
      // The count must rise before Notify. The other way round, RunUntil could wake, find the
      // condition still false and sleep again with nothing left to wake it.
      ++finished;
      queue.Notify();
    });
  }
  bool allDone = false;
  {
    TWatchdog watchdog("RunUntil with several workers");
    allDone = PumpUntil(queue, [&] { return finished.load() == kWorkers; });
  }
  // Joined before the assertion: it leaves the function on failure, and destroying a thread that
  // is still joinable ends the process.
  for (auto& t : workers) t.join();
  ASSERT_TRUE(allDone);
  EXPECT_FALSE(offMain.load());
  for (int w = 0; w < kWorkers; ++w) {
    SCOPED_TRACE(w);
    EXPECT_EQ(runsPerWorker[static_cast<std::size_t>(w)], kCallsEach);
    // With 50 calls the odd workers throw at i = 0, 3, ..., 48, which is 17 times; (50 + 2) / 3 is
    // 17 too, the division by three rounded up.
    EXPECT_EQ(errorsPerWorker[static_cast<std::size_t>(w)], w % 2 == 1 ? (kCallsEach + 2) / 3 : 0);
  }
}

TEST(MainThreadQueue, RunUntilKeepsRunningCallsUntilItsConditionHolds) {
  // The pattern of a wait for a reader's end: the worker makes calls one
  // after another and finishes only after the last has run, so the main
  // thread must keep serving them while it waits.
  constexpr int kCalls = 200;
  TwmMainThreadQueue queue;
  // Filled by calls that run on the main thread and read there after the join, so it needs no
  // lock. The worker queues call i + 1 only after call i has run, which fixes the order.
  std::vector<int> order;
  std::atomic<bool> finished{false};
  std::thread worker([&] {
    for (int i = 0; i < kCalls; ++i) queue.Synchronize([&, i] { order.push_back(i); });
    finished.store(true);
    queue.Notify();
  });
  {
    TWatchdog watchdog("RunUntil while the worker is blocked in Synchronize");
    queue.RunUntil([&] { return finished.load(); });
  }
  worker.join();
  ASSERT_EQ(order.size(), static_cast<std::size_t>(kCalls));
  for (int i = 0; i < kCalls; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
}

TEST(MainThreadQueue, RunUntilReturnsAtOnceWhenItsConditionAlreadyHolds) {
  TwmMainThreadQueue queue;
  TWatchdog watchdog("RunUntil with its condition already true");
  int tests = 0;
  queue.RunUntil([&] {
    ++tests;
    return true;
  });
  // At least one, not exactly one: how often the condition is tested is left to RunUntil.
  EXPECT_GE(tests, 1);
}

TEST(MainThreadQueue, NotifyAloneWakesRunUntilToTestItsConditionAgain) {
  TwmMainThreadQueue queue;
  std::atomic<bool> flag{false};
  std::atomic<bool> waiting{false};
  std::thread notifier([&] {
    while (!waiting.load()) std::this_thread::yield();
    std::this_thread::sleep_for(10ms);
    flag.store(true);
    queue.Notify();
  });
  {
    TWatchdog watchdog("RunUntil woken by Notify");
    // Setting waiting inside the condition proves that RunUntil has tested it once and found flag
    // false. No call is queued here, so only Notify can bring the second test.
    queue.RunUntil([&] {
      waiting.store(true);
      return flag.load();
    });
  }
  notifier.join();
  EXPECT_TRUE(flag.load());
}

TEST(MainThreadQueue, RunUntilRunsACallQueuedWhileItWaits) {
  TwmMainThreadQueue queue;
  std::atomic<bool> waiting{false};
  bool ran = false;
  std::thread worker([&] {
    while (!waiting.load()) std::this_thread::yield();
    std::this_thread::sleep_for(10ms);  // let the main thread go to sleep
    // No Notify follows: queuing the call has to wake RunUntil, and the condition has to be tested
    // again after the call ran. The plain bool is enough because the call and the condition both
    // run on the main thread.
    queue.Synchronize([&] { ran = true; });
  });
  {
    TWatchdog watchdog("RunUntil serving a late call");
    queue.RunUntil([&] {
      waiting.store(true);
      return ran;
    });
  }
  worker.join();
  EXPECT_TRUE(ran);
}

TEST(MainThreadQueue, AnErrorOfAQueuedCallDoesNotEndRunUntil) {
  TwmMainThreadQueue queue;
  std::atomic<bool> finished{false};
  int caught = 0;
  std::thread worker([&] {
    for (int i = 0; i < 3; ++i) {
      try {
        queue.Synchronize([] { throw std::runtime_error("x"); });
      } catch (const std::runtime_error&) {
        ++caught;
      }
    }
    finished.store(true);
    queue.Notify();
  });
  {
    TWatchdog watchdog("RunUntil with failing calls");
    // The three errors must come out of Synchronize in the worker, where they are counted, and
    // must not leave RunUntil here.
    EXPECT_NO_THROW(queue.RunUntil([&] { return finished.load(); }));
  }
  worker.join();
  EXPECT_EQ(caught, 3);
}

}  // namespace
}  // namespace wm
