// Test support: a HID backend whose devices are the real hidraw device code
// on one end of a SOCK_SEQPACKET socket pair (which keeps report boundaries,
// as a hidraw node does); the test plays the remote on the other end.
#pragma once

#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <kyrrowen/remote/linux/hidraw_backend.h>
#include "tests/support/fd.h"

namespace wmtest {

// Any thread.
class TSocketPairBackend : public wm::THidBackend {
 public:
  // A new pair at `path`: the next Open(path) adopts one end, and the other,
  // the remote's, is returned. An end not opened yet is replaced. An invalid
  // TFd when the pair cannot be made.
  TFd Plug(const std::string& path) {
    std::array<int, 2> fds{-1, -1};
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds.data()) != 0) return TFd();
    const std::lock_guard lock(FMutex);
    FWaiting[path] = TFd(fds[0]);
    return TFd(fds[1]);
  }

  // The paths with an end waiting to be opened.
  std::vector<std::string> ListDevices(std::uint16_t /*vendorId*/, std::span<const std::uint16_t> /*productIds*/,
                                       std::vector<wm::THidSkippedDevice>& /*skipped*/) override {
    const std::lock_guard lock(FMutex);
    std::vector<std::string> paths;
    for (const auto& [path, fd] : FWaiting) paths.push_back(path);
    return paths;
  }

  // Each plugged end is opened once; ENOENT for a path with none waiting.
  std::unique_ptr<wm::THidDevice> Open(const std::string& path, wm::THidError& error) override {
    TFd end;
    {
      const std::lock_guard lock(FMutex);
      const auto it = FWaiting.find(path);
      if (it == FWaiting.end()) {
        error = {ENOENT, std::strerror(ENOENT)};
        return nullptr;
      }
      end = std::move(it->second);
      FWaiting.erase(it);
    }
    return wm::THidrawBackend::AdoptDescriptor(end.Release(), error);
  }

 private:
  std::mutex FMutex;
  std::map<std::string, TFd> FWaiting;
};

}  // namespace wmtest
