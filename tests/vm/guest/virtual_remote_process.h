// A virtual remote for a test: the uhid_wiimote program beside the test
// binary, started with a script and stopped (its device destroyed) at the
// end of the test; its log read back.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vmtest {

struct TLogEntry {
  double Time = 0.0;  // seconds, CLOCK_MONOTONIC
  std::string What;   // "open", "close", "out", "vanish", ...
  std::vector<std::uint8_t> Bytes;  // "out" and "in": the report
};

struct TVirtualRemoteOptions {
  std::string Script;
  std::optional<int> Battery;
  std::string Accel;  // "X,Y,Z" raw bytes, or empty for the model's rest
  std::optional<std::uint16_t> Product;  // the remote's own; 0x0306 when not given
  std::optional<std::uint16_t> SecondProduct;

  TVirtualRemoteOptions& WithScript(std::string script) { Script = std::move(script); return *this; }
  TVirtualRemoteOptions& WithBattery(int battery) { Battery = battery; return *this; }
  TVirtualRemoteOptions& WithAccel(std::string accel) { Accel = std::move(accel); return *this; }
  TVirtualRemoteOptions& WithProduct(std::uint16_t product) { Product = product; return *this; }
  TVirtualRemoteOptions& WithSecondDevice(std::uint16_t product) { SecondProduct = product; return *this; }
};

class TVirtualRemoteProcess {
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

  std::vector<TLogEntry> Log() const;
  // The bytes of every output report the device received, in order.
  std::vector<std::vector<std::uint8_t>> Outputs() const;
  // Reads the log until `done` holds for it or `timeout` has passed.
  bool WaitForLog(const std::function<bool(const std::vector<TLogEntry>&)>& done,
                  std::chrono::milliseconds timeout) const;
  bool WaitForOutputs(std::size_t count, std::chrono::milliseconds timeout) const;
  bool WaitForEntry(const std::string& what, std::chrono::milliseconds timeout) const;

  // Ends the program, which destroys its devices, and waits for its exit,
  // not for the nodes to go; its log stays readable.
  void Stop();

 private:
  std::string FDirectory;
  std::string FLogPath;
  pid_t FPid = -1;
  std::vector<std::string> FNodes;
};

}  // namespace vmtest
