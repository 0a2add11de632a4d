// Calls handed from a worker thread to the main thread, each waited for by
// the worker: the synchronous call of the reader thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace wm {

class TwmMainThreadQueue {
 public:
  // The queue's main thread is the thread that creates it.
  TwmMainThreadQueue();
  TwmMainThreadQueue(const TwmMainThreadQueue&) = delete;
  TwmMainThreadQueue& operator=(const TwmMainThreadQueue&) = delete;

  // Any thread. Runs `call` on the main thread and returns once it has run;
  // what it threw is thrown again here. On the main thread it runs at once.
  // A wake hook that throws: when the main thread has not taken the call yet,
  // the call is taken out of the queue, never runs, and the hook's error is
  // thrown here; when it has, the hook's error is dropped and Synchronize
  // waits for the call as usual. No call stays queued after its Synchronize
  // has returned or thrown.
  void Synchronize(const std::function<void()>& call);

  // Main thread. Runs every call queued now; returns how many ran.
  std::size_t RunPending();

  // Main thread. Runs queued calls as they come until `done()` holds;
  // `done` is tested when a call has run and on every Notify.
  void RunUntil(const std::function<bool()>& done);

  // Any thread. Makes RunUntil test its condition again.
  void Notify();

  // Called on the worker thread each time a call is queued, so that the
  // application can wake its main thread to RunPending. Set it before any
  // worker starts. What it throws reaches the worker through Synchronize.
  void SetWakeHook(std::function<void()> hook);

  bool IsMainThread() const { return std::this_thread::get_id() == FMainThread; }

 private:
  struct TPendingCall;
  bool RunOne(std::unique_lock<std::mutex>& lock);
  // True when `pending` was still queued and is now taken out.
  bool Withdraw(const TPendingCall& pending);

  const std::thread::id FMainThread;
  std::mutex FMutex;
  std::condition_variable FMainWake;  // the main thread in RunUntil
  std::condition_variable FCallDone;  // workers in Synchronize
  std::deque<TPendingCall*> FQueue;
  std::function<void()> FWakeHook;
};

}  // namespace wm
