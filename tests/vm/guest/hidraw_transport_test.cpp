// The connection and the remote component over a real kernel's hidraw, with a
// virtual remote made through /dev/uhid. Runs inside the test machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <iostream>
#include <map>
#include <numeric>
#include <sstream>
#include <string>
#include <thread>

#include <kyrrowen/remote/hid_backend.h>
#include <kyrrowen/remote/main_thread_queue.h>
#include <kyrrowen/remote/wiimote.h>
#include <kyrrowen/remote/wm_device_connection.h>
#include <kyrrowen/remote/wm_device_ids.h>
#include <kyrrowen/remote/wm_output_reports.h>
#include <kyrrowen/remote/wm_report_reader.h>
#include "tests/support/known_reports.h"
#include "tests/vm/guest/declared_length.h"
#include "tests/vm/guest/virtual_remote_process.h"

namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using TSteady = std::chrono::steady_clock;
using TBytes = std::vector<std::uint8_t>;
using vmtest::Dump;
using vmtest::TLogEntry;
using vmtest::TVirtualRemoteProcess;
using Options = vmtest::TVirtualRemoteOptions;

constexpr milliseconds kGuard = 20s;  // failure guard for every wait

// The 22 bytes of a report from its leading bytes.
TBytes Report(std::initializer_list<std::uint8_t> head) {
  // The head may hold at most kReportSize bytes, since the copy does not check the room behind it.
  // Report({0x11, 0x10}) gives those two bytes and 20 zeros.
  TBytes bytes(wm::kReportSize, 0);
  std::ranges::copy(head, bytes.begin());
  return bytes;
}

// Copies the bytes out, so they stay usable after the report object is gone.
TBytes BytesOf(const wm::TwmReport& report) { return {report.Bytes().begin(), report.Bytes().end()}; }

// /dev/hidraw2 before /dev/hidraw10: a shorter name of the same folder has
// the lower number.
bool NodeNumberBelow(const std::string& a, const std::string& b) {
  return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// The test thread plays the main thread here: what the reader thread queues is run by RunPending
// inside PumpUntil, so the handlers' counters can be plain variables without a lock.
class HidrawTransport : public testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes gtest skip the test body, so no test tries to start a remote
    // without the device.
    ASSERT_TRUE(std::filesystem::exists("/dev/uhid")) << "needs /dev/uhid: run it in the test machine";
  }

  // Runs the calls the reader thread hands over until `done` holds.
  bool PumpUntil(const std::function<bool()>& done, milliseconds timeout = kGuard) {
    const auto deadline = TSteady::now() + timeout;
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // zero timeout, and without running the queue.
    while (!done()) {
      if (TSteady::now() > deadline) return false;
      FQueue.RunPending();
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }

  void PumpFor(milliseconds span) {
    const auto end = TSteady::now() + span;
    // The timeout is a second longer than the span, so normally the condition ends the loop and
    // not the guard.
    PumpUntil([end] { return TSteady::now() >= end; }, span + 1s);
  }

  // Accepts a temporary, such as the result of Reporting, and hands it on as a named object.
  static bool Write(wm::TwmDeviceConnection& connection, wm::TwmOutputReport&& report) {
    return connection.WriteReport(report);
  }

  static wm::TwmOutputReportReporting Reporting(std::uint8_t mode, bool continuous) {
    static const std::map<std::uint8_t, const wm::TwmReportClass*> classes{
        {0x30, &wm::ClassOf<wm::TwmInputReportButtons>()},
        {0x31, &wm::ClassOf<wm::TwmInputReportButtonsAccel>()},
        {0x33, &wm::ClassOf<wm::TwmInputReportButtonsAccelIR>()}};
    wm::TwmOutputReportReporting report;
    // Only 0x30, 0x31 and 0x33 are in the map; at() throws std::out_of_range for another mode,
    // which fails the test instead of sending a wrong report.
    report.SetReportType(*classes.at(mode));
    report.SetContinuous(continuous);
    return report;
  }

  // As a member of the fixture it outlives the components and readers that the test bodies create
  // on it.
  wm::TwmMainThreadQueue FQueue;
};

// Counts the reader thread's reads.
class TCountingSource : public wm::TwmReportSource {
 public:
  explicit TCountingSource(wm::TwmReportSource& inner) : FInner(inner) {}
  bool Connected() const override { return FInner.Connected(); }
  bool ReadReport(std::unique_ptr<wm::TwmReport>& report) override {
    ++FReads;
    return FInner.ReadReport(report);
  }
  void WaitForDevice(const std::atomic<bool>& stop) override { FInner.WaitForDevice(stop); }
  void EndWaits() override { FInner.EndWaits(); }
  long Reads() const { return FReads.load(); }

 private:
  wm::TwmReportSource& FInner;
  // Atomic because the reader thread increments it while the test thread reads it.
  std::atomic<long> FReads{0};
};

TEST_F(HidrawTransport, ListingFindsTheRemotesAskedForAndWritesNothingToThem) {
  TVirtualRemoteProcess remote(Options().WithSecondDevice(wm::kWiimotePlusProductId));

  // The listing for the one product finds the remote alone.
  std::vector<std::string> list{"left over"};
  EXPECT_EQ(wm::TwmDeviceConnection::EnumerateDevices(&list), 1);
  EXPECT_EQ(list, std::vector<std::string>{remote.Node()});
  EXPECT_EQ(wm::TwmDeviceConnection::EnumerateDevices(nullptr), 1);

  // The listing for both products finds the Plus too, in node order; the
  // kernel may give the device made second the lower number.
  EXPECT_EQ(wm::TwmDeviceConnection::EnumerateDevices(&list, wm::kWiimoteProductIds), 2);
  std::vector<std::string> both{remote.Node(), remote.SecondNode()};
  std::ranges::sort(both, NodeNumberBelow);
  EXPECT_EQ(list, both);

  // The other device is really there, under its own product id.
  std::vector<wm::THidSkippedDevice> skipped;
  EXPECT_EQ(wm::SystemHidBackend().ListDevices(wm::kWiimoteVendorId, {&wm::kWiimotePlusProductId, 1}, skipped),
            std::vector<std::string>{remote.SecondNode()});
  EXPECT_TRUE(skipped.empty());
  // With each device's name and address (its HID_UNIQ) from the kernel.
  const std::vector<wm::THidDeviceInfo> remotes =
      wm::SystemHidBackend().ListDeviceInfo(wm::kWiimoteVendorId, {&wm::kWiimoteProductId, 1}, skipped);
  ASSERT_EQ(remotes.size(), 1U);
  EXPECT_EQ(remotes[0].path, remote.Node());
  EXPECT_EQ(remotes[0].productId, wm::kWiimoteProductId);
  EXPECT_EQ(remotes[0].name, "Nintendo RVL-CNT-01");
  EXPECT_TRUE(remotes[0].address.starts_with("kyrrowen-")) << remotes[0].address;

  // The listing opened and closed the remote, and wrote nothing.
  ASSERT_TRUE(remote.WaitForEntry("close", kGuard)) << Dump(remote.Log());
  EXPECT_TRUE(remote.Outputs().empty());
}

TEST_F(HidrawTransport, ConnectSequenceArrivesByteForByteAndTheRepliesComeBack) {
  TVirtualRemoteProcess remote(Options().WithBattery(0x55).WithAccel("154,128,102"));
  wm::TWiimote wiimote(FQueue);
  int statuses = 0;
  wiimote.OnStatus = [&](wm::TObject&) { ++statuses; };

  ASSERT_TRUE(wiimote.Connect(remote.Node()));
  wiimote.SetIRMode(1);
  wiimote.SetLEDs(0x01);

  // Connect, then the camera on in mode 1 with its registers, then LED 1 and
  // the status request.
  std::vector<TBytes> expected = wmtest::ConnectSequence();
  expected.insert(expected.end(), wmtest::IRModeOneSequence().begin(), wmtest::IRModeOneSequence().end());
  expected.push_back(Report({0x11, 0x10}));
  expected.push_back(Report({0x15, 0x00}));
  ASSERT_TRUE(remote.WaitForOutputs(expected.size(), kGuard));
  const auto outputs = remote.Outputs();
  ASSERT_EQ(outputs.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // Each at the length the remote's descriptor declares for its id.
    EXPECT_EQ(outputs[i], vmtest::AsDeclared(expected[i])) << "output report " << i;
  }

  // The node was open before the first write reached the device.
  const auto log = remote.Log();
  const auto open = std::ranges::find(log, std::string("open"), &TLogEntry::What);
  const auto firstOut = std::ranges::find(log, std::string("out"), &TLogEntry::What);
  EXPECT_LT(open, firstOut);

  ASSERT_TRUE(PumpUntil([&] { return statuses > 0 && wiimote.PendingReads().empty() && wiimote.Accel(0) != 0.0f; }))
      << "status " << statuses << ", pending reads " << wiimote.PendingReads().size() << Dump(remote.Log());
  EXPECT_EQ(wiimote.AccelZero(), (wm::TCustomWiimote::TAxes{128, 128, 128}));
  EXPECT_EQ(wiimote.AccelOne(), (wm::TCustomWiimote::TAxes{154, 154, 154})) << Dump(remote.Log());
  EXPECT_FLOAT_EQ(wiimote.Accel(0), 1.0f);
  EXPECT_FLOAT_EQ(wiimote.Accel(1), 0.0f);
  EXPECT_FLOAT_EQ(wiimote.Accel(2), -1.0f);
  EXPECT_EQ(wiimote.Battery(), 0x55);
  EXPECT_EQ(wiimote.LEDs(), 0x01);

  // A report with acceleration that the kernel handed over before the
  // calibration reply finds the calibration missing and asks again; no other
  // calibration read is sent.
  const auto after = remote.Log();
  const auto reply =
      std::ranges::find_if(after, [](const TLogEntry& e) { return e.What == "in" && e.Bytes.at(0) == 0x21; });
  const auto early = std::count_if(after.begin(), reply, [](const TLogEntry& e) {
    return e.What == "in" && (e.Bytes.at(0) == 0x31 || e.Bytes.at(0) == 0x33);
  });
  const auto reads = std::ranges::count_if(
      after, [&](const TLogEntry& e) { return e.What == "out" && e.Bytes == vmtest::AsDeclared(expected[3]); });
  EXPECT_LE(reads, 1 + early) << Dump(after);
  EXPECT_TRUE(wiimote.Disconnect());
}

// Each mode streams at 100 reports a second, each at the remote's length.
TEST_F(HidrawTransport, StreamArrivesAtTheRealShortLengthsAndIsReadWhole) {
  struct TCase {
    std::uint8_t Mode;
    std::size_t Length;
    bool CarriesAccel;
  };
  const TCase cases[] = {{0x30, 3, false}, {0x31, 6, true}, {0x33, 18, true}};
  constexpr int kReports = 100;

  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode 0x" << std::hex << int{c.Mode});
    TVirtualRemoteProcess remote(Options().WithScript("at 0 s ramp x for 60 s"));

    // A second reader of the node sees the same reports as the kernel hands
    // them out, with their lengths.
    wm::THidError error;
    auto raw = wm::SystemHidBackend().Open(remote.Node(), error);
    ASSERT_NE(raw, nullptr) << error.message;
    wm::TwmDeviceConnection connection;
    ASSERT_TRUE(connection.Connect(remote.Node()));

    // A memory reply fills all 22 bytes first; the short reports after it
    // must not carry any of it.
    wm::TwmOutputReportReadMemory read;
    read.SetAddress(0x16);
    read.SetSize(16);
    ASSERT_TRUE(connection.WriteReport(read));
    ASSERT_TRUE(Write(connection, Reporting(c.Mode, true)));

    std::vector<TBytes> reports;
    bool sawReply = false;
    const auto deadline = TSteady::now() + kGuard;
    while (reports.size() < kReports && TSteady::now() < deadline) {
      std::unique_ptr<wm::TwmReport> report;
      if (!connection.ReadReport(report)) continue;
      if (report->GetByte(0) == 0x21) {
        // (A reply at another address answers the kernel's driver's probe.)
        if (report->GetByte(4) == 0x00 && report->GetByte(5) == 0x16) {
          sawReply = true;
          EXPECT_EQ(report->GetByte(6), 128) << "calibration byte in the reply";
        }
        continue;
      }
      reports.push_back(BytesOf(*report));
    }
    ASSERT_EQ(reports.size(), static_cast<std::size_t>(kReports));
    EXPECT_TRUE(sawReply);
    for (std::size_t i = 0; i < reports.size(); ++i) {
      const auto& r = reports[i];
      ASSERT_EQ(r[0], c.Mode) << "report " << i;
      for (std::size_t k = c.Length; k < wm::kReportSize; ++k) {
        ASSERT_EQ(r[k], 0) << "report " << i << " byte " << k << " beyond the report's length";
      }
      if (c.CarriesAccel && i > 0) {
        // The x byte counts ticks: none lost, none twice, none out of order.
        ASSERT_EQ(r[3], static_cast<std::uint8_t>(reports[i - 1][3] + 1)) << "report " << i;
      }
    }

    std::array<std::uint8_t, wm::kReportSize> buffer{};
    int counted = 0;
    while (counted < 20) {
      const auto result = raw->Read(buffer, 1000ms);
      ASSERT_NE(result.status, wm::THidReadStatus::Error);
      if (result.status != wm::THidReadStatus::Ok || buffer[0] != c.Mode) continue;
      EXPECT_EQ(result.size, c.Length);
      ++counted;
    }
    EXPECT_TRUE(raw->Close(error)) << error.message;
    EXPECT_TRUE(connection.Disconnect());
  }
}

TEST_F(HidrawTransport, ComponentTakesEveryReportOfTheStream) {
  TVirtualRemoteProcess remote(Options().WithScript("at 0 s ramp x for 60 s"));
  wm::TWiimote wiimote(FQueue);
  std::vector<std::uint8_t> xs;
  wiimote.OnNewReport = [&](const wm::TwmReport& report) {
    // Byte 3 is x in this mode but something else in status and memory replies, so those are left
    // out.
    if (report.GetByte(0) == 0x33) xs.push_back(report.GetByte(3));
  };
  ASSERT_TRUE(wiimote.Connect(remote.Node()));
  // 300 reports take about 3 s and exceed the 256 values of a byte, so the wrap from 255 to 0 is
  // covered too.
  ASSERT_TRUE(PumpUntil([&] { return xs.size() >= 300; }));
  for (std::size_t i = 1; i < xs.size(); ++i) {
    ASSERT_EQ(xs[i], static_cast<std::uint8_t>(xs[i - 1] + 1)) << "report " << i;
  }
  // The component's own value follows the stream, through the calibration.
  EXPECT_FLOAT_EQ(wiimote.Accel(0), (static_cast<float>(wiimote.RawAccel()[0]) - 128.0f) / 26.0f);
  EXPECT_TRUE(wiimote.Disconnect());
}

// With the kernel's driver bound, it writes its own mode after every status
// report; the component writes its own again. Without the driver nothing
// changes the mode, and nothing is lost.
TEST_F(HidrawTransport, TheComponentsModeStaysInForceAfterEveryStatusReport) {
  TVirtualRemoteProcess remote(Options().WithScript("at 0 s ramp x for 60 s"));
  wm::TWiimote wiimote(FQueue);
  std::vector<std::uint8_t> xs;  // the ramp counts ticks in x
  std::vector<std::size_t> statusAt;
  wiimote.OnNewReport = [&](const wm::TwmReport& report) {
    if (report.GetByte(0) == 0x33) xs.push_back(report.GetByte(3));
  };
  wiimote.OnStatus = [&](wm::TObject&) { statusAt.push_back(xs.size()); };
  ASSERT_TRUE(wiimote.Connect(remote.Node()));
  ASSERT_TRUE(PumpUntil([&] { return xs.size() >= 20; }));
  constexpr int kRounds = 10;
  for (int round = 1; round <= kRounds; ++round) {
    wiimote.RequestStatus();
    const std::size_t want = xs.size() + 20;
    ASSERT_TRUE(PumpUntil([&] { return statusAt.size() == static_cast<std::size_t>(round) && xs.size() >= want; }))
        << "round " << round << ": " << xs.size() << " reports" << Dump(remote.Log());
  }
  // Reports lost around each status report: ticks the ramp counted with no
  // report of ours.
  std::vector<int> lost;
  for (const std::size_t at : statusAt) {
    int missing = 0;
    for (std::size_t i = std::max<std::size_t>(at, 1) - 1; i < at + 10 && i + 1 < xs.size(); ++i) {
      missing += static_cast<std::uint8_t>(xs[i + 1] - xs[i] - 1);
    }
    lost.push_back(missing);
  }
  const auto log = remote.Log();
  const auto changes = std::ranges::count_if(log, [](const TLogEntry& e) {
    return e.What == "kout" && e.Bytes.size() >= 3 && e.Bytes[0] == 0x12 && e.Bytes[2] == 0x30;
  });
  std::cout << "the kernel's driver changed the mode " << changes << " times; reports lost after each status:";
  for (const int n : lost) std::cout << ' ' << n;
  std::cout << "\n";
  // One report at most after each change; more when the emulated machine
  // held our reply to the status report back for longer than a report
  // period (seen: 32 ms once in ten).
  EXPECT_LE(std::accumulate(lost.begin(), lost.end(), 0), kRounds) << Dump(log);
  EXPECT_TRUE(wiimote.Disconnect());
}

TEST_F(HidrawTransport, VanishingRemoteCostsNoBusyLoopAndDisconnectStillWorks) {
  TVirtualRemoteProcess remote(Options().WithScript("at 1.0 s vanish"));
  wm::TwmDeviceConnection connection;
  TCountingSource counting(connection);
  int delivered = 0;
  wm::TwmReportReader reader(
      counting, [&](const wm::TwmReport&) { ++delivered; }, FQueue);

  ASSERT_TRUE(connection.Connect(remote.Node()));
  ASSERT_TRUE(Write(connection, Reporting(0x31, true)));
  ASSERT_TRUE(PumpUntil([&] { return remote.WaitForEntry("vanish", 0ms); }));
  // What the kernel still held when the remote vanished comes through first.
  const auto guard = TSteady::now() + kGuard;
  for (int before = -1; delivered != before;) {
    ASSERT_LT(TSteady::now(), guard) << "reports keep coming after the remote vanished";
    before = delivered;
    PumpFor(300ms);
  }
  const auto log = remote.Log();
  const auto sent = std::ranges::count(log, std::string("in"), &TLogEntry::What);
  EXPECT_GT(delivered, 30) << "the stream ran before the remote vanished";
  EXPECT_LE(delivered, sent) << "more reports than the remote sent";

  const int beforeQuiet = delivered;
  const long reads = counting.Reads();
  const auto from = TSteady::now();
  PumpFor(2s);
  const double seconds = std::chrono::duration<double>(TSteady::now() - from).count();
  const double readsPerSecond = static_cast<double>(counting.Reads() - reads) / seconds;
  // A read waits for its 100 ms even when the device is gone; a busy loop
  // would read a thousand times a second.
  std::cout << "reads per second after the remote vanished: " << readsPerSecond << "\n";
  EXPECT_LE(readsPerSecond, 20.0) << counting.Reads() - reads << " reads in " << seconds << " s";
  EXPECT_EQ(delivered, beforeQuiet) << "reports after the remote vanished";
  // The kernel says why: its read of a node whose device is gone fails.
  const wm::THidError readCause = connection.LastError();
  std::cout << "a read after the remote vanished: " << readCause.code << " " << readCause.message << "\n";
  EXPECT_EQ(readCause.code, EIO);

  wm::TwmOutputReportStatus status;
  EXPECT_FALSE(connection.WriteReport(status)) << "a write to a vanished remote";
  const wm::THidError writeCause = connection.LastError();
  std::cout << "a write after the remote vanished: " << writeCause.code << " " << writeCause.message << "\n";
  EXPECT_EQ(writeCause.code, ENODEV);
  EXPECT_TRUE(connection.Connected()) << "a failed read or write does not close";
  EXPECT_TRUE(connection.Disconnect());
  EXPECT_FALSE(connection.Connected());
  reader.Terminate();
  reader.WaitFor();
}

TEST_F(HidrawTransport, ComponentClosesAVanishedRemoteByItselfAndConnectsToTheNextOne) {
  wm::TWiimote wiimote(FQueue);
  int connects = 0;
  int disconnects = 0;
  wiimote.OnConnected = [&](wm::TObject&) { ++connects; };
  wiimote.OnDisconnected = [&](wm::TObject&) { ++disconnects; };
  {
    TVirtualRemoteProcess remote(Options().WithScript("at 0.5 s vanish"));
    ASSERT_TRUE(wiimote.Connect(remote.Node()));
    ASSERT_TRUE(PumpUntil([&] { return remote.WaitForEntry("vanish", 0ms); }));
    const auto vanished = TSteady::now();
    ASSERT_TRUE(PumpUntil([&] { return !wiimote.Connected(); })) << "the component kept a vanished remote open";
    std::cout << "the component closed the vanished remote "
              << std::chrono::duration<double, std::milli>(TSteady::now() - vanished).count()
              << " ms after it was destroyed\n";
    EXPECT_EQ(disconnects, 1);
    PumpFor(300ms);
    EXPECT_EQ(disconnects, 1) << "told once";
    // The user's Disconnect after it changes nothing but says so again.
    EXPECT_TRUE(wiimote.Disconnect());
    EXPECT_EQ(disconnects, 2);
  }

  TVirtualRemoteProcess next(Options().WithBattery(0x21));
  int statuses = 0;
  wiimote.OnStatus = [&](wm::TObject&) { ++statuses; };
  ASSERT_TRUE(wiimote.Connect(next.Node()));
  EXPECT_EQ(connects, 2);
  wiimote.RequestStatus();
  ASSERT_TRUE(PumpUntil([&] { return statuses > 0; }));
  EXPECT_EQ(wiimote.Battery(), 0x21);
  EXPECT_TRUE(wiimote.Disconnect());
}

}  // namespace
