// A virtual remote for a test under wine in the test machine: the Linux
// uhid_wiimote program, started through wine's launch of Unix programs (which
// gives no process handle, so a shell beside it keeps its process id), and
// stopped with its devices at the end of the test.
//
// Environment: KYRROWEN_UHID_WIIMOTE (the program's Unix path) and
// KYRROWEN_GUEST_WORK (a Unix folder for the logs).
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/vm/guest/remote_log.h"
#include "tests/vm/guest/virtual_remote_options.h"

namespace vmtest {

class TWineVirtualRemote : public TRemoteLogReader {
 public:
  // Starts the remote and waits until its hidraw nodes exist; throws
  // std::runtime_error when it does not come up.
  explicit TWineVirtualRemote(const TVirtualRemoteOptions& options = TVirtualRemoteOptions());
  // Stops it (its devices are destroyed) and waits until it has ended.
  ~TWineVirtualRemote();
  TWineVirtualRemote(const TWineVirtualRemote&) = delete;
  TWineVirtualRemote& operator=(const TWineVirtualRemote&) = delete;

  // The devices' unique id ("kyrrowen-PID"), which wine puts in their paths.
  std::string Uniq() const { return FUniq; }

 private:
  std::string FUnixFolder;
  std::string FUniq;
};

}  // namespace vmtest
