// Windows has no device notices in the library yet: the source says so on
// its first wait, and a program's list stays as it was filled.
#include "remote/hid_device_events.h"

namespace wm {
namespace {

class TNoDeviceEvents final : public THidDeviceEventSource {
 public:
  THidDeviceWait WaitNext() override {
    return {THidDeviceWaitStatus::Failed, {}, "no device notices on this platform"};
  }
  void Interrupt() override {}
};

}  // namespace

std::unique_ptr<THidDeviceEventSource> SystemHidDeviceEventSource() { return std::make_unique<TNoDeviceEvents>(); }

}  // namespace wm
