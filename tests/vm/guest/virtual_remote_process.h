// A virtual remote for a test: the uhid_wiimote program beside the test
// binary, started with a script and stopped (its device destroyed) at the
// end of the test; its log read back.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/vm/guest/remote_log.h"
#include "tests/vm/guest/virtual_remote_options.h"

namespace vmtest {

class TVirtualRemoteProcess : public TRemoteLogReader {
 public:
  // Starts the remote and waits until its hidraw node exists; throws
  // std::runtime_error when it does not come up.
  explicit TVirtualRemoteProcess(const TVirtualRemoteOptions& options = TVirtualRemoteOptions());
  // Stops it, which destroys its devices, and waits until the kernel has
  // removed their nodes.
  ~TVirtualRemoteProcess();
  TVirtualRemoteProcess(const TVirtualRemoteProcess&) = delete;
  TVirtualRemoteProcess& operator=(const TVirtualRemoteProcess&) = delete;

  const std::string& Node() const { return FNodes.at(0); }
  const std::string& SecondNode() const { return FNodes.at(1); }

 private:
  void Stop();

  std::string FDirectory;
  pid_t FPid = -1;
  std::vector<std::string> FNodes;
};

}  // namespace vmtest
