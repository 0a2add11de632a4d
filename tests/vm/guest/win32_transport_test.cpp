// The Windows backend, the connection and the remote component under wine in
// the test machine: wine's HID bus reaches a virtual remote made through
// /dev/uhid by way of the real kernel's hidraw.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <iostream>
#include <thread>

#include <kyrrowen/remote/main_thread_queue.h>
#include <kyrrowen/remote/wiimote.h>
#include <kyrrowen/remote/windows/win32_device_path.h>
#include <kyrrowen/remote/windows/win32_hid_backend.h>
#include <kyrrowen/remote/wm_device_connection.h>
#include <kyrrowen/remote/wm_output_reports.h>
#include "tests/support/known_reports.h"
#include "tests/support/pump.h"
#include "tests/vm/guest/declared_length.h"
#include "tests/vm/guest/wine_virtual_remote.h"
#include "tests/vm/virtual_remote/report_descriptor.h"

namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using TSteady = std::chrono::steady_clock;
using vmtest::Dump;
using wmtest::TBytes;
using Options = vmtest::TVirtualRemoteOptions;
using TRemote = vmtest::TWineVirtualRemote;

constexpr milliseconds kGuard = wmtest::kGuard;

// Wine's HID stack sends each output report at its declared length.
using vmtest::AsDeclared;

wm::TwmOutputReportReporting Reporting(const wm::TwmReportClass& mode, bool continuous) {
  wm::TwmOutputReportReporting report;
  report.SetReportType(mode);
  report.SetContinuous(continuous);
  return report;
}

class Win32Transport : public testing::Test {
 protected:
  static wm::TWin32HidBackend& Backend() { return static_cast<wm::TWin32HidBackend&>(wm::SystemHidBackend()); }

  // Waits until wine lists (or no longer lists) the device whose unique id
  // is `uniq`; its bus learns of devices from udev a moment after the kernel.
  // Returns its path, or "" when it is not listed.
  static std::string WaitListed(std::uint16_t product, const std::string& uniq, bool listed,
                                milliseconds guard = kGuard) {
    const std::string mark = "&" + wm::DevicePathForm(uniq) + "&";
    const auto deadline = TSteady::now() + guard;
    for (;;) {
      std::string found;
      std::vector<wm::THidSkippedDevice> skipped;
      for (const auto& path :
           Backend().ListDevices(wm::kWiimoteVendorId, std::span<const std::uint16_t>(&product, 1), skipped)) {
        if (wm::DevicePathForm(path).find(mark) != std::string::npos) found = path;
      }
      if (found.empty() != listed || TSteady::now() > deadline) return found;
      std::this_thread::sleep_for(20ms);
    }
  }

  // The remote's path, once wine lists it; remembered so that the test's end
  // can see it go.
  std::string RemotePath(const TRemote& remote) {
    const std::string path = WaitListed(wm::kWiimoteProductId, remote.Uniq(), true);
    if (!path.empty()) FPaths.push_back({wm::kWiimoteProductId, remote.Uniq()});
    return path;
  }

  void TearDown() override {
    // Every remote of the test is gone; wine forgets it when udev tells it,
    // which takes longer on a loaded machine.
    for (const auto& [product, uniq] : FPaths) {
      EXPECT_EQ(WaitListed(product, uniq, false, 2 * kGuard), "") << "a remote stays listed after it has gone";
    }
  }

  // The remote's device, opened through the backend once wine lists it.
  std::unique_ptr<wm::THidDevice> OpenRemote(const TRemote& remote) {
    const std::string path = RemotePath(remote);
    EXPECT_FALSE(path.empty()) << "wine does not list the remote";
    if (path.empty()) return nullptr;
    wm::THidError error;
    auto device = Backend().Open(path, error);
    EXPECT_NE(device, nullptr) << error.message;
    return device;
  }

  bool PumpUntil(const std::function<bool()>& done) { return wmtest::PumpUntil(FQueue, done); }

  wm::TwmMainThreadQueue FQueue;
  std::vector<std::pair<std::uint16_t, std::string>> FPaths;
};

TEST_F(Win32Transport, ListingShowsTheRemoteByItsInterfacePathAndWritesNothing) {
  // Two remotes of their own: wine's bus misses one of two removals that come
  // in the same moment, so they go one at a time below.
  auto remote = std::make_unique<TRemote>();
  auto plusRemote = std::make_unique<TRemote>(Options().WithProduct(wm::kWiimotePlusProductId));
  const std::string path = RemotePath(*remote);
  ASSERT_FALSE(path.empty());
  const std::string plus = WaitListed(wm::kWiimotePlusProductId, plusRemote->Uniq(), true);
  ASSERT_FALSE(plus.empty());

  std::vector<std::string> list{"left over"};
  ASSERT_EQ(wm::TwmDeviceConnection::EnumerateDevices(&list), 1);
  EXPECT_EQ(list, std::vector<std::string>{path});
  std::cout << "listed: " << path << "\n       " << plus << "\n";
  EXPECT_TRUE(wm::DevicePathForm(path).starts_with("\\\\?\\hid#vid_057e&pid_0306#")) << path;
  EXPECT_TRUE(wm::DevicePathForm(plus).starts_with("\\\\?\\hid#vid_057e&pid_0330#")) << plus;
  EXPECT_EQ(wm::TwmDeviceConnection::EnumerateDevices(nullptr), 1);
  // Each with what the HID class driver tells of it.
  std::vector<wm::THidSkippedDevice> skipped;
  const std::vector<wm::THidDeviceInfo> devices =
      Backend().ListDeviceInfo(wm::kWiimoteVendorId, wm::kWiimoteProductIds, skipped);
  ASSERT_EQ(devices.size(), 2U);
  for (const wm::THidDeviceInfo& device : devices) {
    std::cout << "described: " << device.path << " 0x" << std::hex << device.productId << std::dec << " name \""
              << device.name << "\" address \"" << device.address << "\"\n";
  }
  const bool plusFirst = devices[0].path == plus;
  EXPECT_EQ(devices[plusFirst ? 1 : 0].path, path);
  const wm::THidDeviceInfo& first = devices[plusFirst ? 1 : 0];
  const wm::THidDeviceInfo& second = devices[plusFirst ? 0 : 1];
  EXPECT_EQ(first.productId, wm::kWiimoteProductId);
  EXPECT_EQ(first.name, "Nintendo RVL-CNT-01");
  EXPECT_EQ(first.address, remote->Uniq());
  EXPECT_EQ(second.path, plus);
  EXPECT_EQ(second.productId, wm::kWiimotePlusProductId);
  EXPECT_EQ(second.name, "Nintendo RVL-CNT-01-TR");
  EXPECT_EQ(second.address, plusRemote->Uniq());
  EXPECT_TRUE(remote->Outputs().empty()) << Dump(remote->Log());
  EXPECT_TRUE(plusRemote->Outputs().empty()) << Dump(plusRemote->Log());

  const std::string plusUniq = plusRemote->Uniq();
  plusRemote.reset();
  EXPECT_EQ(WaitListed(wm::kWiimotePlusProductId, plusUniq, false, 2 * kGuard), "")
      << "the Wii Remote Plus stays listed";
}

TEST_F(Win32Transport, ConnectSequenceArrivesInOrderAndTheRepliesComeBack) {
  TRemote remote(Options().WithBattery(0x55).WithAccel("154,128,102"));
  const std::string path = RemotePath(remote);
  ASSERT_FALSE(path.empty());
  wm::TWiimote wiimote(FQueue);
  int statuses = 0;
  wiimote.OnStatus = [&](wm::TObject&) { ++statuses; };

  ASSERT_TRUE(wiimote.Connect(path));
  wiimote.SetIRMode(1);
  wiimote.SetLEDs(0x01);

  std::vector<TBytes> expected = wmtest::ConnectSequence();
  expected.insert(expected.end(), wmtest::IRModeOneSequence().begin(), wmtest::IRModeOneSequence().end());
  expected.push_back(wmtest::Report22({0x11, 0x10}));
  expected.push_back(wmtest::Report22({0x15, 0x00}));
  ASSERT_TRUE(remote.WaitForOutputs(expected.size(), kGuard)) << Dump(remote.Log());
  const auto outputs = remote.Outputs();
  ASSERT_EQ(outputs.size(), expected.size()) << Dump(remote.Log());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(outputs[i], AsDeclared(expected[i])) << "output report " << i;
  }

  ASSERT_TRUE(PumpUntil([&] { return statuses > 0 && wiimote.PendingReads().empty() && wiimote.Accel(0) != 0.0f; }))
      << "status " << statuses << ", pending reads " << wiimote.PendingReads().size() << ", connected "
      << wiimote.Connected() << ", last error " << wiimote.LastError().code << " " << wiimote.LastError().message
      << Dump(remote.Log());
  EXPECT_EQ(wiimote.AccelZero(), (wm::TCustomWiimote::TAxes{128, 128, 128}));
  EXPECT_EQ(wiimote.AccelOne(), (wm::TCustomWiimote::TAxes{154, 154, 154}));
  EXPECT_FLOAT_EQ(wiimote.Accel(0), 1.0f);
  EXPECT_FLOAT_EQ(wiimote.Accel(2), -1.0f);
  EXPECT_EQ(wiimote.Battery(), 0x55);
  EXPECT_EQ(wiimote.LEDs(), 0x01);
  EXPECT_TRUE(wiimote.Disconnect());
}

// Each mode's reports, at the remote's short lengths, come out of ReadFile
// padded with zeros to 22 bytes, in order. Wine's input buffer for the device
// holds a few hundred milliseconds of them: on a loaded machine some are lost
// before they are read, never delivered twice or out of order.
TEST_F(Win32Transport, ReportsAreReadWholeAndPaddedTo22Bytes) {
  struct TCase {
    const wm::TwmReportClass& Mode;
    std::uint8_t Id;
    std::size_t Length;
    bool CarriesAccel;
  };
  const TCase cases[] = {{wm::ClassOf<wm::TwmInputReportButtons>(), 0x30, 3, false},
                         {wm::ClassOf<wm::TwmInputReportButtonsAccel>(), 0x31, 6, true},
                         {wm::ClassOf<wm::TwmInputReportButtonsAccelIR>(), 0x33, 18, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode 0x" << std::hex << int{c.Id});
    // Wine's bus may miss a remote made while it forgets the one before:
    // each goes before the next is made.
    if (!FPaths.empty()) {
      ASSERT_EQ(WaitListed(FPaths.back().first, FPaths.back().second, false, 2 * kGuard), "");
    }
    TRemote remote(Options().WithScript("at 0 s ramp x for 60 s"));
    const auto device = OpenRemote(remote);
    ASSERT_NE(device, nullptr);
    wm::THidError error;
    ASSERT_TRUE(device->Write(Reporting(c.Mode, true).Bytes(), error)) << error.message;

    std::vector<TBytes> reports;
    const auto deadline = TSteady::now() + kGuard;
    while (reports.size() < 30 && TSteady::now() < deadline) {
      std::array<std::uint8_t, wm::kReportSize> buffer{};
      buffer.fill(0xEE);
      const auto result = device->Read(buffer, 100ms);
      ASSERT_EQ(result.error, wm::THidError{}) << result.error.message;
      if (result.status != wm::THidReadStatus::Ok || buffer[0] != c.Id) continue;
      EXPECT_EQ(result.size, wm::kReportSize);
      reports.emplace_back(buffer.begin(), buffer.end());
    }
    ASSERT_EQ(reports.size(), 30u) << Dump(remote.Log());
    int lost = 0;
    for (std::size_t i = 0; i < reports.size(); ++i) {
      for (std::size_t k = c.Length; k < wm::kReportSize; ++k) {
        ASSERT_EQ(reports[i][k], 0) << "report " << i << " byte " << k << " beyond the report's length";
      }
      if (c.CarriesAccel && i > 0) {
        // The x byte counts ticks (modulo 256).
        const int step = static_cast<std::uint8_t>(reports[i][3] - reports[i - 1][3]);
        ASSERT_GE(step, 1) << "report " << i << " again";
        ASSERT_LT(step, 128) << "report " << i << " out of order";
        lost += step - 1;
      }
    }
    if (c.CarriesAccel) std::cout << "mode 0x" << std::hex << int{c.Id} << std::dec << ": " << lost << " lost\n";
    EXPECT_TRUE(device->Close(error)) << error.message;
  }
}

TEST_F(Win32Transport, AReadThatTimesOutIsCancelledAndTakesNothingWithIt) {
  TRemote remote;
  const auto device = OpenRemote(remote);
  ASSERT_NE(device, nullptr);
  std::array<std::uint8_t, wm::kReportSize> buffer{};
  EXPECT_EQ(device->Read(buffer, wm::TwmDeviceConnection::kReadWait).status, wm::THidReadStatus::Timeout);

  wm::THidError error;
  ASSERT_TRUE(device->Write(wm::TwmOutputReportStatus().Bytes(), error)) << error.message;
  const auto result = device->Read(buffer, kGuard);
  ASSERT_EQ(result.status, wm::THidReadStatus::Ok) << result.error.message;
  EXPECT_EQ(buffer[0], 0x20) << Dump(remote.Log());
  EXPECT_TRUE(device->Close(error));
}

TEST_F(Win32Transport, AWriteDuringAPendingReadGoesThroughAndItsReplyEndsTheRead) {
  TRemote remote;
  const std::string path = RemotePath(remote);
  ASSERT_FALSE(path.empty());
  wm::TwmDeviceConnection connection;
  ASSERT_TRUE(connection.Connect(path));

  std::atomic<bool> reading{false};
  std::unique_ptr<wm::TwmReport> reply;
  std::thread reader([&] {
    reading.store(true);
    const auto deadline = TSteady::now() + kGuard;
    while (!reply && TSteady::now() < deadline) connection.ReadReport(reply);
  });
  while (!reading.load()) std::this_thread::yield();
  std::this_thread::sleep_for(30ms);  // most likely inside a read by now
  EXPECT_TRUE(connection.WriteReport(wm::TwmOutputReportStatus()));
  reader.join();
  ASSERT_NE(reply, nullptr) << Dump(remote.Log());
  EXPECT_EQ(reply->GetByte(0), 0x20);
  EXPECT_EQ(remote.Outputs(), (std::vector<TBytes>{{0x15, 0x00}}));
  EXPECT_TRUE(connection.Disconnect());
}

TEST_F(Win32Transport, AVanishedRemoteFailsAtOnceAndDisconnectStillWorks) {
  TRemote remote(Options().WithScript("at 0.5 s vanish"));
  const auto device = OpenRemote(remote);
  ASSERT_NE(device, nullptr);
  wm::THidError error;
  ASSERT_TRUE(device->Write(Reporting(wm::ClassOf<wm::TwmInputReportButtonsAccel>(), true).Bytes(), error));

  // Reports until the remote goes, then Gone rather than a timeout.
  std::array<std::uint8_t, wm::kReportSize> buffer{};
  int reports = 0;
  wm::THidReadResult result;
  const auto deadline = TSteady::now() + kGuard;
  do {
    result = device->Read(buffer, kGuard);
    if (result.status == wm::THidReadStatus::Ok) ++reports;
  } while (result.status == wm::THidReadStatus::Ok && TSteady::now() < deadline);
  std::cout << reports << " reports, then " << result.error.code << " " << result.error.message << "\n";
  EXPECT_EQ(result.status, wm::THidReadStatus::Gone);
  EXPECT_NE(result.error.code, 0);
  EXPECT_TRUE(remote.WaitForEntry("vanish", 0ms)) << Dump(remote.Log());

  // Gone stays gone: the next read fails at once, and so does a write.
  result = device->Read(buffer, kGuard);
  EXPECT_EQ(result.status, wm::THidReadStatus::Gone);
  std::cout << "next read: " << result.error.code << " " << result.error.message << "\n";
  EXPECT_FALSE(device->Write(wm::TwmOutputReportStatus().Bytes(), error));
  std::cout << "write: " << error.code << " " << error.message << "\n";
  error = {};
  EXPECT_TRUE(device->Close(error)) << error.message;
  EXPECT_EQ(WaitListed(wm::kWiimoteProductId, remote.Uniq(), false, 2 * kGuard), "");
}

}  // namespace
