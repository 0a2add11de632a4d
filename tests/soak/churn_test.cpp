// Churn at the component's edges: many Connect/Disconnect cycles while the
// device streams, many components created and destroyed while a delivery is
// in flight, and a device that vanishes in the middle of a read or a write.
// Each run is bounded and watched: a hang ends the test with every stack.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <iostream>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include <kyrrowen/remote/main_thread_queue.h>
#include <kyrrowen/remote/wiimote.h>
#include "tests/sim/simulated_hid_backend.h"
#include "tests/support/numbered_remote.h"
#include "tests/support/pump.h"
#include "tests/support/socket_pair_backend.h"
#include "tests/support/watchdog.h"

namespace wm {
namespace {

using namespace std::chrono_literals;
using wmtest::TFd;

constexpr int kCycles = 1000;
constexpr const char* kPath = "/churn/0";

// Report 0x30 carrying the number of its connection in bytes 14 to 17 and
// its own number in bytes 18 to 21, big-endian; no button is down.
TwmReportData Tagged(std::uint32_t cycle, std::uint32_t seq) {
  TwmReportData data{};
  data[0] = 0x30;
  for (std::size_t i = 0; i < 4; ++i) {
    data[14 + i] = static_cast<std::uint8_t>(cycle >> (24 - 8 * i));
    data[18 + i] = static_cast<std::uint8_t>(seq >> (24 - 8 * i));
  }
  return data;
}

std::uint32_t Field(const TwmReport& report, int first) {
  std::uint32_t value = 0;
  for (int i = first; i < first + 4; ++i) value = (value << 8) | report.GetByte(i);
  return value;
}

// What the remote sends in cycle `cycle`: tagged reports, from the start.
wmtest::TNumberedStream TaggedStream(std::uint32_t cycle) {
  wmtest::TNumberedStream stream;
  stream.report = [cycle](std::uint32_t seq) { return Tagged(cycle, seq); };
  return stream;
}

// What the main thread saw of the deliveries, checked at each one.
struct TDeliveryLog {
  std::uint32_t current = 0;  // the cycle whose device is (or was last) open
  bool any = false;
  std::uint32_t lastCycle = 0;
  std::uint32_t lastSeq = 0;
  int delivered = 0;
  int deliveredThisCycle = 0;
  int backwards = 0;   // a report again, or one read before the last one delivered
  int fromFuture = 0;  // tagged with a cycle not begun
  int whileDisconnected = 0;
  int earlierConnection = 0;  // from an earlier cycle while the current one is open

  void Check(const TwmReport& report, bool connected) {
    const std::uint32_t cycle = Field(report, 14);
    const std::uint32_t seq = Field(report, 18);
    ++delivered;
    if (cycle == current) ++deliveredThisCycle;
    if (cycle > current) ++fromFuture;
    if (any && (cycle < lastCycle || (cycle == lastCycle && seq <= lastSeq))) ++backwards;
    if (!connected) ++whileDisconnected;
    if (connected && cycle < current) ++earlierConnection;
    any = true;
    lastCycle = cycle;
    lastSeq = seq;
  }
};

TEST(Churn, ConnectAndDisconnectAThousandTimesWhileTheDeviceStreams) {
  TwmMainThreadQueue queue;
  wmtest::TSocketPairBackend backend;
  TDeliveryLog log;
  int disconnects = 0;
  int unclosed = 0;
  {
    wmtest::TWatchdog watchdog("the connect and disconnect cycles", 10min);
    TWiimote wiimote(queue, backend);
    wiimote.OnNewReport = [&](const TwmReport& report) { log.Check(report, wiimote.Connected()); };
    std::unique_ptr<wmtest::TNumberedRemote> remote;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
      TFd peer = backend.Plug(kPath);
      ASSERT_GE(peer.Get(), 0);
      log.current = static_cast<std::uint32_t>(cycle);
      log.deliveredThisCycle = 0;
      // Three ways through a cycle: wait for a report then disconnect;
      // disconnect at once, the reader likely in the middle of a read; wait
      // for a report and leave the device open for the next Connect to close.
      const int way = cycle % 3;
      const bool wasOpen = wiimote.Connected();
      ASSERT_TRUE(wiimote.Connect(kPath)) << "cycle " << cycle;
      if (wasOpen) ++disconnects;
      // The earlier remote's end is closed by now.
      if (remote) {
        remote.reset();
      }
      remote =
          std::make_unique<wmtest::TNumberedRemote>(std::move(peer), TaggedStream(static_cast<std::uint32_t>(cycle)));
      if (way != 1) {
        ASSERT_TRUE(wmtest::PumpUntil(queue, [&] { return log.deliveredThisCycle > 0; })) << "cycle " << cycle;
      }
      if (way != 2) {
        ASSERT_TRUE(wiimote.Disconnect());
        ++disconnects;
        ASSERT_FALSE(wiimote.Connected());
        // The remote sees its end closed.
        const auto closed = [&] { return remote->SawClose(); };
        if (!wmtest::PumpUntil(queue, closed)) ++unclosed;
        remote.reset();
      }
    }
    ASSERT_TRUE(wiimote.Disconnect());
    ++disconnects;
    remote.reset();
    // At most the one report the reader had in hand is still to come.
    queue.RunPending();
    // The component's destruction delivers nothing more.
    wiimote.OnNewReport = [&](const TwmReport&) { ++log.delivered; };
  }
  const int afterDestruction = log.delivered;
  queue.RunPending();
  EXPECT_EQ(log.delivered, afterDestruction);
  EXPECT_EQ(log.backwards, 0);
  EXPECT_EQ(log.fromFuture, 0);
  EXPECT_EQ(unclosed, 0);
  // The reader holds at most one report when a device is closed: at most
  // one delivery after each close.
  EXPECT_LE(log.whileDisconnected, disconnects);
  std::cout << "cycles: " << kCycles << ", reports delivered: " << log.delivered
            << ", delivered while disconnected: " << log.whileDisconnected
            << ", from an earlier connection while the next was open: " << log.earlierConnection << std::endl;
}

// The queue's wake hook runs each time the reader hands a report over: a
// delivery is then in flight, the reader waiting for the main thread.
class TDeliveryWatch {
 public:
  explicit TDeliveryWatch(TwmMainThreadQueue& queue) {
    queue.SetWakeHook([this] {
      {
        const std::lock_guard lock(FMutex);
        ++FQueued;
      }
      FChanged.notify_all();
    });
  }
  int Queued() {
    const std::lock_guard lock(FMutex);
    return FQueued;
  }
  // Waits, without running the queue, until more than `seen` deliveries
  // have been handed over; false when the guard runs out.
  bool WaitBeyond(int seen) {
    std::unique_lock lock(FMutex);
    return FChanged.wait_for(lock, wmtest::kGuard, [&] { return FQueued > seen; });
  }

 private:
  std::mutex FMutex;
  std::condition_variable FChanged;
  int FQueued = 0;
};

TEST(Churn, CreateAndDestroyTheComponentAThousandTimesWhileADeliveryIsInFlight) {
  TwmMainThreadQueue queue;
  TDeliveryWatch watch(queue);
  wmtest::TSocketPairBackend backend;
  int handledDuringDestruction = 0;
  int notClosed = 0;
  int inFlight = 0;
  {
    wmtest::TWatchdog watchdog("the create and destroy cycles", 10min);
    for (int cycle = 0; cycle < kCycles; ++cycle) {
      TFd peer = backend.Plug(kPath);
      ASSERT_GE(peer.Get(), 0);
      auto wiimote = std::make_unique<TWiimote>(queue, backend);
      bool destroying = false;
      int handled = 0;
      wiimote->OnNewReport = [&](const TwmReport&) {
        ++handled;
        if (destroying) ++handledDuringDestruction;
      };
      // Every hand-over from here on is this component's.
      const int before = watch.Queued();
      ASSERT_TRUE(wiimote->Connect(kPath));
      wmtest::TNumberedRemote remote(std::move(peer), TaggedStream(static_cast<std::uint32_t>(cycle)));
      // Most cycles end with a report handed over and not yet run, some
      // after one was handled; every fourth ends at once, a read likely in
      // flight.
      if (cycle % 4 == 1) {
        ASSERT_TRUE(wmtest::PumpUntil(queue, [&] { return handled > 0; })) << "cycle " << cycle;
      }
      if (cycle % 4 != 3) {
        // One more handed over than handled: the reader waits on it.
        ASSERT_TRUE(watch.WaitBeyond(before + handled)) << "cycle " << cycle;
        ++inFlight;
      }
      destroying = true;
      wiimote.reset();
      // Nothing of the component is left in the queue.
      EXPECT_EQ(queue.RunPending(), 0u) << "cycle " << cycle;
      if (!wmtest::PumpUntil(queue, [&] { return remote.SawClose(); })) ++notClosed;
    }
  }
  EXPECT_EQ(handledDuringDestruction, 0);
  EXPECT_EQ(notClosed, 0);
  std::cout << "cycles: " << kCycles << ", destroyed with a delivery in flight: " << inFlight << std::endl;
}

// A remote that goes out of range while the reader waits in a read, or while
// the main thread writes to it: the component neither hangs nor throws,
// Disconnect closes it, and the component goes as usual.
TEST(Churn, ADeviceThatVanishesDuringAReadOrAWriteLeavesTheComponentWorking) {
  enum class During { Read, Write };
  constexpr int kVanishCycles = 100;
  for (const During during : {During::Read, During::Write}) {
    SCOPED_TRACE(during == During::Read ? "during a read" : "during a write");
    TwmMainThreadQueue queue;
    wmsim::TSimulatedHidBackend backend;
    wmtest::TWatchdog watchdog("a device that vanishes", 5min);
    auto wiimote = std::make_unique<TWiimote>(queue, backend);
    int disconnected = 0;
    wiimote->OnDisconnected = [&](TObject&) { ++disconnected; };
    for (int cycle = 0; cycle < kVanishCycles; ++cycle) {
      const std::string path = "/churn/vanishing/" + std::to_string(cycle);
      backend.AddRemote(path);
      ASSERT_TRUE(wiimote->Connect(path));
      if (during == During::Write) {
        // The next write vanishes the remote under it.
        backend.SetWriteFilter(path, [&backend, path](std::span<const std::uint8_t>) {
          backend.Vanish(path);
          return true;
        });
      }
      if (during == During::Read) {
        // The remote streams: the reader waits in a read between two of its
        // reports, and hands each one over.
        bool waiting = false;
        ASSERT_TRUE(
            wmtest::PumpUntil(queue, [&] { return waiting = waiting || backend.WaitForPendingRead(path, 1ms); }));
        backend.Vanish(path);
      } else {
        wiimote->RequestStatus();
        const auto attempts = backend.WriteAttempts(path);
        ASSERT_FALSE(attempts.empty());
        EXPECT_FALSE(attempts.back().Delivered);
      }
      EXPECT_NO_THROW(queue.RunPending());
      const int before = disconnected;
      EXPECT_TRUE(wiimote->Disconnect());
      EXPECT_EQ(disconnected, before + 1);
      EXPECT_FALSE(wiimote->Connected());
      EXPECT_EQ(backend.Closes(path), 1);
      EXPECT_FALSE(wiimote->Connect(path)) << "a vanished remote cannot be opened again";
    }
    EXPECT_NO_THROW(wiimote.reset());
  }
}

}  // namespace
}  // namespace wm
