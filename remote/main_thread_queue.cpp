/*
 * Runs calls from other threads on the main thread; each caller blocks until its call has ended
 * and gets its exception back. The queue holds pointers into the callers' stack frames, valid
 * because a caller leaves only after `done` or after withdrawing its entry. FMutex guards the
 * queue and the hook, but is released while a call runs.
 */
#include <kyrrowen/remote/main_thread_queue.h>

#include <algorithm>
#include <exception>

namespace wm {

struct TwmMainThreadQueue::TPendingCall {
  const std::function<void()>* call;
  std::exception_ptr error;
  bool done = false;
};

TwmMainThreadQueue::TwmMainThreadQueue() : FMainThread(std::this_thread::get_id()) {}

void TwmMainThreadQueue::Synchronize(const std::function<void()>& call) {
  // Queued from the main thread, the call would wait for the very thread that has to run it.
  if (IsMainThread()) {
    call();
    return;
  }
  TPendingCall pending{&call, nullptr};
  std::function<void()> hook;
  {
    const std::lock_guard lock(FMutex);
    hook = FWakeHook;  // copied first: if the copy throws, nothing is queued
    FQueue.push_back(&pending);
  }
  FMainWake.notify_all();
  if (hook) {
    try {
      hook();
    } catch (...) {
      // `pending` lives in this frame: it leaves the queue before the frame
      // does. Once the main thread has taken it, only its end can free it.
      if (Withdraw(pending)) throw;
    }
  }
  std::unique_lock lock(FMutex);
  FCallDone.wait(lock, [&] { return pending.done; });
  if (pending.error) std::rethrow_exception(pending.error);
}

bool TwmMainThreadQueue::Withdraw(const TPendingCall& pending) {
  const std::lock_guard lock(FMutex);
  const auto it = std::find(FQueue.begin(), FQueue.end(), &pending);
  if (it == FQueue.end()) return false;
  FQueue.erase(it);
  return true;
}

bool TwmMainThreadQueue::RunOne(std::unique_lock<std::mutex>& lock) {
  if (FQueue.empty()) return false;
  TPendingCall* pending = FQueue.front();
  FQueue.pop_front();
  lock.unlock();
  try {
    (*pending->call)();
  } catch (...) {
    pending->error = std::current_exception();
  }
  lock.lock();
  // Set last and under the lock: once the caller sees it, its frame may go, so `pending` is not
  // touched again.
  pending->done = true;
  FCallDone.notify_all();
  return true;
}

std::size_t TwmMainThreadQueue::RunPending() {
  std::unique_lock lock(FMutex);
  std::size_t count = 0;
  // Bounded by the length at the start: if one of 2 queued calls leads to a third, that one waits
  // for the next round.
  for (std::size_t queued = FQueue.size(); count < queued && RunOne(lock); ++count) {
  }
  return count;
}

void TwmMainThreadQueue::RunUntil(const std::function<bool()>& done) {
  std::unique_lock lock(FMutex);
  for (;;) {
    while (RunOne(lock)) {
    }
    // `done` runs with FMutex held, so it must not call Notify or SetWakeHook.
    if (done()) return;
    FMainWake.wait(lock);
  }
}

// Taking the lock keeps the wake-up from falling between the `done` check and the wait in
// RunUntil, where it would be lost.
void TwmMainThreadQueue::Notify() {
  { const std::lock_guard lock(FMutex); }
  FMainWake.notify_all();
}

void TwmMainThreadQueue::SetWakeHook(std::function<void()> hook) {
  const std::lock_guard lock(FMutex);
  FWakeHook = std::move(hook);
}

}  // namespace wm
