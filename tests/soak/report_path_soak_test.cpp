// Long streams of numbered reports through the whole input path: the real
// hidraw device code on a socket pair, the reader thread, the main-thread
// queue and the component. Every report arrives once and in order, and the
// heap does not grow while they stream.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <kyrrowen/remote/main_thread_queue.h>
#include <kyrrowen/remote/wiimote.h>
#include "tests/support/heap_in_use.h"
#include "tests/support/numbered_remote.h"
#include "tests/support/pump.h"
#include "tests/support/socket_pair_backend.h"
#include "tests/support/watchdog.h"

namespace wm {
namespace {

using namespace std::chrono_literals;
using wmtest::TFd;

constexpr std::uint8_t kReadMemory = 0x17;

// The remote's reply to the calibration read: zero at 128, one g at 154.
constexpr TwmReportData kCalibrationReply{0x21, 0x00, 0x00, 0x60, 0x00, 0x16, 128, 128, 128, 0x00, 154, 154, 154};

// Report 0x33 number `seq`: the number big-endian in bytes 18 to 21, behind
// the 18 bytes the remote fills; buttons, acceleration and IR bytes change
// with it, so every handler of the component has work.
TwmReportData Numbered(std::uint32_t seq) {
  TwmReportData data{};
  data[0] = 0x33;
  data[1] = static_cast<std::uint8_t>(seq & 0x1F);
  data[2] = static_cast<std::uint8_t>((seq >> 5) & 0x9F);
  for (std::size_t i = 3; i < 18; ++i) data[i] = static_cast<std::uint8_t>(seq * 7 + i);
  for (std::size_t i = 0; i < 4; ++i) data[18 + i] = static_cast<std::uint8_t>(seq >> (24 - 8 * i));
  return data;
}

std::uint32_t NumberOf(const TwmReportData& data) {
  std::uint32_t seq = 0;
  for (std::size_t i = 18; i < 22; ++i) seq = (seq << 8) | data[i];
  return seq;
}

// The remote's side of one socket pair: takes every output report, answers
// the calibration read, then sends reports 0 to count-1 as fast as the
// socket takes them.
wmtest::TNumberedStream NumberedStream(std::uint32_t count) {
  wmtest::TNumberedStream stream;
  stream.report = Numbered;
  stream.count = count;
  stream.startsAfter = kReadMemory;
  stream.answer = kCalibrationReply;
  return stream;
}

// What the main thread saw of one stream, checked at each delivery.
struct TStreamLog {
  std::uint32_t expected = 0;  // the next number due
  std::uint32_t delivered = 0;
  std::uint32_t skipped = 0;    // numbers jumped over
  std::uint32_t backwards = 0;  // a number again, or one before the last
  std::uint32_t whileDisconnected = 0;
  std::string firstFault;
};

// One component on its own socket pair, numbering its reports.
struct TStream {
  TStream(TwmMainThreadQueue& queue, wmtest::TSocketPairBackend& backend, const std::string& path, std::uint32_t count)
      : wiimote(queue, backend) {
    TFd peer = backend.Plug(path);
    wiimote.OnNewReport = [this](const TwmReport& report) { Check(report); };
    // The other events are assigned so that every one of them fires.
    wiimote.OnButtonDown = [](TwmButton) {};
    wiimote.OnButtonUp = [](TwmButton) {};
    wiimote.OnButtonIsDown = [](TwmButton) {};
    connected = peer.Get() >= 0 && wiimote.Connect(path);
    remote = std::make_unique<wmtest::TNumberedRemote>(std::move(peer), NumberedStream(count));
  }

  void Check(const TwmReport& report) {
    if (report.GetByte(0) != 0x33) return;
    const std::uint32_t seq = NumberOf(report.Bytes());
    ++log.delivered;
    if (!wiimote.Connected()) ++log.whileDisconnected;
    if (seq != log.expected && log.firstFault.empty()) {
      log.firstFault = "got " + std::to_string(seq) + " where " + std::to_string(log.expected) + " was due";
    }
    if (seq < log.expected) {
      ++log.backwards;
      return;
    }
    log.skipped += seq - log.expected;
    log.expected = seq + 1;
  }

  TWiimote wiimote;
  bool connected = false;
  TStreamLog log;
  std::unique_ptr<wmtest::TNumberedRemote> remote;  // after the component: stops first
};

// Runs `queue` until `done` holds; false when 20 s pass without `progress`
// moving on.
bool PumpWhileMoving(TwmMainThreadQueue& queue, const std::function<bool()>& done,
                     const std::function<std::uint64_t()>& progress) {
  for (;;) {
    const std::uint64_t before = progress();
    if (!wmtest::PumpUntil(queue, [&] { return done() || progress() > before; })) return false;
    if (done()) return true;
  }
}

std::uint64_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::uint64_t size = 0;
  std::uint64_t resident = 0;
  statm >> size >> resident;
  return resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

TEST(ReportPathSoak, EveryNumberedReportArrivesOnceAndInOrderAndTheHeapStaysFlat) {
  constexpr int kStreams = 8;
  constexpr std::uint32_t kPerStream = 12'500;  // 100 000 reports in all
  constexpr std::uint64_t kTotal = std::uint64_t{kStreams} * kPerStream;
  // The heap is measured once the streams have settled and again at the end.
  constexpr std::uint64_t kSettled = kTotal / 5;
  constexpr std::size_t kHeapSlack = 64 * 1024;

  TwmMainThreadQueue queue;
  wmtest::TSocketPairBackend backend;
  std::vector<std::unique_ptr<TStream>> streams;
  for (int i = 0; i < kStreams; ++i) {
    streams.push_back(std::make_unique<TStream>(queue, backend, "/soak/" + std::to_string(i), kPerStream));
    ASSERT_TRUE(streams.back()->connected) << "stream " << i;
  }
  const auto delivered = [&] {
    std::uint64_t sum = 0;
    for (const auto& s : streams) sum += s->log.delivered;
    return sum;
  };

  std::size_t heapSettled = 0;
  std::uint64_t residentSettled = 0;
  bool finished = false;
  {
    wmtest::TWatchdog watchdog("the soak's streams", 15min);
    finished = PumpWhileMoving(
        queue,
        [&] {
          if (heapSettled == 0 && delivered() >= kSettled) {
            heapSettled = wmtest::HeapInUse();
            residentSettled = ResidentBytes();
          }
          return delivered() >= kTotal;
        },
        delivered);
  }
  const std::size_t heapEnd = wmtest::HeapInUse();
  const std::uint64_t residentEnd = ResidentBytes();
  for (auto& s : streams) EXPECT_TRUE(s->wiimote.Disconnect());
  // A report that came late would still be due here.
  EXPECT_EQ(queue.RunPending(), 0u);

  ASSERT_TRUE(finished) << delivered() << " of " << kTotal << " reports arrived";
  for (int i = 0; i < kStreams; ++i) {
    SCOPED_TRACE("stream " + std::to_string(i));
    const TStreamLog& log = streams[static_cast<std::size_t>(i)]->log;
    EXPECT_EQ(log.delivered, kPerStream);
    EXPECT_EQ(log.expected, kPerStream);
    EXPECT_EQ(log.skipped, 0u) << log.firstFault;
    EXPECT_EQ(log.backwards, 0u) << log.firstFault;
    EXPECT_EQ(log.whileDisconnected, 0u);
  }
  std::cout << "reports: " << delivered() << "; heap in use at " << kSettled << " reports: " << heapSettled
            << " B, at the end: " << heapEnd << " B; resident: " << residentSettled << " B, then " << residentEnd
            << " B" << std::endl;
  EXPECT_LE(heapEnd, heapSettled + kHeapSlack) << "the heap grew while the reports streamed";
}

// A wake hook that fails now and then (the program's allocates, so it can run
// out of memory): the report of a failed wake-up may be lost, but none is
// ever delivered twice or out of order.
TEST(ReportPathSoak, AWakeHookThatFailsNowAndThenNeverMakesAReportArriveTwice) {
  constexpr std::uint32_t kReports = 10'000;
  // Every 7th wake-up fails while the first half streams; the second half
  // goes through, so the last report arrives.
  constexpr std::uint32_t kFailingWakes = kReports / 2;
  TwmMainThreadQueue queue;
  std::atomic<std::uint32_t> wakes{0};
  std::atomic<std::uint32_t> failed{0};
  queue.SetWakeHook([&] {
    const std::uint32_t wake = ++wakes;
    if (wake < kFailingWakes && wake % 7 == 0) {
      ++failed;
      throw std::bad_alloc();
    }
  });
  wmtest::TSocketPairBackend backend;
  TStream stream(queue, backend, "/soak/hook", kReports);
  ASSERT_TRUE(stream.connected);
  bool finished = false;
  {
    wmtest::TWatchdog watchdog("the stream with a failing wake hook", 10min);
    finished = PumpWhileMoving(
        queue, [&] { return stream.log.expected >= kReports; }, [&] { return std::uint64_t{stream.log.expected}; });
  }
  EXPECT_TRUE(stream.wiimote.Disconnect());
  EXPECT_EQ(queue.RunPending(), 0u);

  const TStreamLog& log = stream.log;
  ASSERT_TRUE(finished) << log.expected << " of " << kReports << " reports passed";
  EXPECT_EQ(log.backwards, 0u) << log.firstFault;
  EXPECT_EQ(log.delivered + log.skipped, kReports);
  EXPECT_LE(log.skipped, failed.load());
  EXPECT_GT(failed.load(), 0u);
  std::cout << "reports: " << kReports << ", delivered: " << log.delivered << ", lost: " << log.skipped
            << ", wake-ups failed: " << failed.load() << std::endl;
}

}  // namespace
}  // namespace wm
