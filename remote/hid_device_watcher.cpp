/*
 * A worker thread loops over the source's waits and passes each result, except an interrupted one,
 * to Deliver on the main thread, one at a time. FFailure and FInCallback stay on the main thread;
 * two atomics carry the shutdown between the threads.
 */
#include <kyrrowen/remote/hid_device_watcher.h>

#include <utility>

#include <kyrrowen/remote/wm_error.h>

namespace wm {

THidDeviceWatcher::THidDeviceWatcher(TwmMainThreadQueue& mainThread, TCallback callback,
                                     std::unique_ptr<THidDeviceEventSource> source)
    : FMainThread(mainThread),
      FCallback(std::move(callback)),
      FSource(std::move(source)),
      FThread([this] { Execute(); }) {}

THidDeviceWatcher::~THidDeviceWatcher() {
  if (FInCallback) AbortWithMessage(kMsgWatcherDestroyedInCallback);
  // Set before Interrupt: the woken loop tests the flag again, and in the other order it could
  // find it still false and wait once more with no interrupt left.
  FStopping.store(true);
  FSource->Interrupt();
  // A plain join could deadlock, as the worker may sit in Synchronize until this thread runs its
  // call.
  FMainThread.RunUntil([this] { return FFinished.load(); });
  FThread.join();
}

void THidDeviceWatcher::Execute() {
  while (!FStopping.load()) {
    const THidDeviceWait wait = FSource->WaitNext();
    if (wait.Status == THidDeviceWaitStatus::Interrupted) continue;
    try {
      FMainThread.Synchronize([this, &wait] { Deliver(wait); });
    } catch (...) {
      // The callback's error goes no further; the next notice still comes.
    }
    if (wait.Status == THidDeviceWaitStatus::Failed) break;
  }
  FFinished.store(true);
  // RunUntil tests FFinished again only after a call or a Notify, so the store comes first.
  FMainThread.Notify();
}

void THidDeviceWatcher::Deliver(const THidDeviceWait& wait) {
  if (FStopping.load()) return;
  const bool failed = wait.Status == THidDeviceWaitStatus::Failed;
  if (failed) FFailure = wait.Failure.empty() ? std::string("the device notices ended") : wait.Failure;
  if (!FCallback) return;
  FInCallback = true;
  try {
    FCallback(failed ? THidDeviceNotice{THidDeviceChange::Stopped, {}} : wait.Notice);
  } catch (...) {
    // Left true, the flag would make a later, legitimate destruction abort.
    FInCallback = false;
    throw;
  }
  FInCallback = false;
}

}  // namespace wm
