// The seam between the device watcher and the system's notices of HID device
// nodes that appear or go away.
#pragma once

#include <memory>
#include <string>

namespace wm {

enum class THidDeviceChange {
  Added,    // a node appeared and is ready for use
  Removed,  // a node went away
  Changed,  // a node was set up again (rules reloaded, say): who may open it may have changed
  Missed,   // notices were lost: the devices present should be listed again
  Stopped,  // no notice comes any more (the watcher's Failure() says why)
};

struct THidDeviceNotice {
  THidDeviceChange Change = THidDeviceChange::Added;
  std::string Path;  // the node, in the form the listing gives; empty for Missed and Stopped
};

enum class THidDeviceWaitStatus {
  Notice,       // `Notice` holds one
  Interrupted,  // Interrupt ended the wait
  Failed,       // no notice can come any more; `Failure` says why
};

struct THidDeviceWait {
  THidDeviceWaitStatus Status = THidDeviceWaitStatus::Interrupted;
  THidDeviceNotice Notice;
  std::string Failure;
};

// One source of notices. WaitNext is called on the watcher's thread alone;
// construction, Interrupt and destruction on the main thread, and never
// destruction while a WaitNext runs.
class THidDeviceEventSource {
 public:
  virtual ~THidDeviceEventSource() = default;

  // Waits, without a timeout, for the next notice. Interrupted only after an
  // Interrupt, so a caller waiting in a loop never spins; Failed again on
  // every call once it failed.
  virtual THidDeviceWait WaitNext() = 0;

  // Makes a WaitNext that waits now, or the next one, return Interrupted.
  // Safe to call from any thread.
  virtual void Interrupt() = 0;
};

// The source of this platform (on Linux, udev's notices for hidraw nodes).
// Never null: a source that cannot watch says why from its first WaitNext.
std::unique_ptr<THidDeviceEventSource> SystemHidDeviceEventSource();

}  // namespace wm
