// Watches the HID device nodes that come and go, and hands each notice to
// the main thread: what lets a list of devices follow the devices present.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <kyrrowen/remote/hid_device_events.h>
#include <kyrrowen/remote/main_thread_queue.h>

namespace wm {

class THidDeviceWatcher {
 public:
  // Called on the main thread. Added and Changed name any HID node, a remote
  // or not: the caller checks it by its ids, as the listing does.
  using TCallback = std::function<void(const THidDeviceNotice&)>;

  // Main thread. Starts watching at once on a thread of its own. Each notice
  // is handed to `callback` on the main thread through `mainThread`; the
  // watcher's thread waits until it has run. What the callback throws is
  // dropped and watching goes on. Start the watcher before listing the
  // devices, so that none slips in between; an Added may then name a node
  // that the listing already gave.
  THidDeviceWatcher(TwmMainThreadQueue& mainThread, TCallback callback,
                    std::unique_ptr<THidDeviceEventSource> source = SystemHidDeviceEventSource());

  // Main thread. Stops watching and waits for the thread's end, running the
  // calls queued meanwhile; a notice still queued is dropped undelivered.
  // Inside the callback it would wait for ever for the delivery that runs
  // it: there it ends the process at once, kMsgWatcherDestroyedInCallback on
  // standard error, then std::abort (nothing throws out of a destructor, and
  // the delivery's frames would return into a watcher that is gone). A
  // callback that wants the watcher gone leaves that to a later turn.
  ~THidDeviceWatcher();
  THidDeviceWatcher(const THidDeviceWatcher&) = delete;
  THidDeviceWatcher& operator=(const THidDeviceWatcher&) = delete;

  // Main thread. Empty while watching; once the source failed, its cause,
  // set just before the callback gets Stopped.
  const std::string& Failure() const { return FFailure; }

 private:
  void Execute();                            // watcher thread
  void Deliver(const THidDeviceWait& wait);  // main thread

  TwmMainThreadQueue& FMainThread;
  const TCallback FCallback;
  const std::unique_ptr<THidDeviceEventSource> FSource;
  std::string FFailure;
  bool FInCallback = false;  // main thread
  std::atomic<bool> FStopping{false};
  std::atomic<bool> FFinished{false};
  std::thread FThread;  // last: starts once everything above is set
};

}  // namespace wm
