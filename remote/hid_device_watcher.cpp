#include "remote/hid_device_watcher.h"

#include <utility>

namespace wm {

THidDeviceWatcher::THidDeviceWatcher(TwmMainThreadQueue& mainThread, TCallback callback,
                                     std::unique_ptr<THidDeviceEventSource> source)
    : FMainThread(mainThread),
      FCallback(std::move(callback)),
      FSource(std::move(source)),
      FThread([this] { Execute(); }) {}

THidDeviceWatcher::~THidDeviceWatcher() {
  FStopping.store(true);
  FSource->Interrupt();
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
  FMainThread.Notify();
}

void THidDeviceWatcher::Deliver(const THidDeviceWait& wait) {
  if (FStopping.load()) return;
  if (wait.Status == THidDeviceWaitStatus::Failed) {
    FFailure = wait.Failure.empty() ? std::string("the device notices ended") : wait.Failure;
    if (FCallback) FCallback(THidDeviceNotice{THidDeviceChange::Stopped, {}});
    return;
  }
  if (FCallback) FCallback(wait.Notice);
}

}  // namespace wm
