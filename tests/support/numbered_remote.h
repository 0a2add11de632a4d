// Test support: the remote's end of one socket pair, on a thread of its own,
// sending numbered reports as fast as the socket takes them.
#pragma once

#include <poll.h>
#include <sys/socket.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <thread>
#include <utility>

#include <kyrrowen/remote/wm_report.h>
#include "tests/support/fd.h"

namespace wmtest {

struct TNumberedStream {
  // Report number `seq`.
  std::function<wm::TwmReportData(std::uint32_t seq)> report;
  // How many the stream has.
  std::uint32_t count = std::numeric_limits<std::uint32_t>::max();
  // When set, the stream begins once the host has written an output report
  // of this id, and `answer` goes before its first report.
  std::optional<std::uint8_t> startsAfter;
  wm::TwmReportData answer{};
};

// Takes whatever the host writes and sends the stream, until the host closes
// its end or the remote is released.
class TNumberedRemote {
 public:
  TNumberedRemote(TFd peer, TNumberedStream stream)
      : FPeer(std::move(peer)), FStream(std::move(stream)), FThread([this] { Run(); }) {}
  ~TNumberedRemote() {
    FStop.store(true);
    FThread.join();
  }
  TNumberedRemote(const TNumberedRemote&) = delete;
  TNumberedRemote& operator=(const TNumberedRemote&) = delete;

  // The numbered reports sent so far.
  std::uint32_t Sent() const { return FSent.load(); }
  // The host's end was closed.
  bool SawClose() const { return FSawClose.load(); }

 private:
  void Run() {
    bool started = !FStream.startsAfter;
    bool answered = !FStream.startsAfter;
    std::uint32_t next = 0;
    while (!FStop.load()) {
      const bool haveToSend = started && next < FStream.count;
      pollfd entry{FPeer.Get(), static_cast<short>(POLLIN | (haveToSend ? POLLOUT : 0)), 0};
      if (::poll(&entry, 1, 10) <= 0) continue;
      if ((entry.revents & POLLIN) != 0) {
        std::array<std::uint8_t, 64> output{};
        const ssize_t got = ::recv(FPeer.Get(), output.data(), output.size(), MSG_DONTWAIT);
        if (got == 0) break;
        if (got > 0 && output[0] == FStream.startsAfter) started = true;
      }
      if ((entry.revents & (POLLHUP | POLLERR)) != 0) break;
      if ((entry.revents & POLLOUT) == 0 || !haveToSend) continue;
      const wm::TwmReportData report = answered ? FStream.report(next) : FStream.answer;
      if (::send(FPeer.Get(), report.data(), report.size(), MSG_DONTWAIT | MSG_NOSIGNAL) !=
          static_cast<ssize_t>(report.size())) {
        continue;
      }
      if (answered) {
        FSent.store(++next);
      } else {
        answered = true;
      }
    }
    FSawClose.store(!FStop.load());
  }

  TFd FPeer;
  const TNumberedStream FStream;
  std::atomic<bool> FStop{false};
  std::atomic<std::uint32_t> FSent{0};
  std::atomic<bool> FSawClose{false};
  std::thread FThread;  // last: starts once everything above is set
};

}  // namespace wmtest
