// The Windows HID backend without a remote: the listing, opens that fail
// with their cause, and reads and writes through a message pipe, whose
// messages keep their boundaries as HID reports do.
#include <kyrrowen/remote/windows/win32_hid_backend.h>

#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <kyrrowen/remote/windows/win32_error.h>
#include <kyrrowen/remote/wm_device_connection.h>
#include "tests/support/watchdog.h"

namespace {

using namespace std::chrono_literals;
using TBytes = std::vector<std::uint8_t>;

// The timeout for reads that should end by a report, a wake-up or a lost device. Reaching it gives
// the status Timeout, which fails the test.
constexpr std::chrono::milliseconds kGuard = wmtest::kGuard;

// Pads the given first bytes with zeros to 22: {0x11, 0x10} becomes those two and twenty zeros.
// The head must hold 22 bytes at most, as the copy does not check.
TBytes Report(std::initializer_list<std::uint8_t> head) {
  TBytes bytes(22, 0);
  std::copy(head.begin(), head.end(), bytes.begin());
  return bytes;
}

// The far end of a device: the server of a message pipe that the backend
// opens by its name.
class TPipeDevice {
 public:
  TPipeDevice() {
    // The counter is shared by the instances and joined to the process id, so two devices in one
    // run, or two runs at once, get different pipes.
    static std::atomic<int> serial{0};
    FName = "\\\\.\\pipe\\kyrrowen-test-" + std::to_string(GetCurrentProcessId()) + "-" +
            std::to_string(serial.fetch_add(1));
    // Message type keeps the bounds of each write. The buffers let Send finish before anyone
    // reads, which a test that sends first and reads later needs. A failure leaves
    // INVALID_HANDLE_VALUE for Ready to show.
    FServer = CreateNamedPipeA(FName.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT,
                               1, 4096, 4096, 0, nullptr);
  }
  ~TPipeDevice() { Vanish(); }
  // The object owns its handle, and a copy would close it a second time.
  TPipeDevice(const TPipeDevice&) = delete;
  TPipeDevice& operator=(const TPipeDevice&) = delete;

  const std::string& Name() const { return FName; }
  bool Ready() const { return FServer != INVALID_HANDLE_VALUE; }

  // Called once the backend has opened the pipe.
  bool Accept() { return ConnectNamedPipe(FServer, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED; }

  // Blocks until the message is written, and gives true only if the whole of it went.
  bool Send(const TBytes& report) {
    DWORD sent = 0;
    return WriteFile(FServer, report.data(), static_cast<DWORD>(report.size()), &sent, nullptr) &&
           sent == report.size();
  }

  // Blocks until a message comes. A failed read gives an empty vector, and so does a message over
  // 256 bytes, which ReadFile reports as a failure.
  TBytes Receive() {
    std::array<std::uint8_t, 256> buffer{};
    DWORD got = 0;
    if (!ReadFile(FServer, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) return {};
    return TBytes(buffer.begin(), buffer.begin() + got);
  }

  // Closing the server's end breaks the pipe for the backend, as if the device had been removed.
  // The handle is reset so that the destructor does nothing after an early call.
  void Vanish() {
    if (FServer == INVALID_HANDLE_VALUE) return;
    CloseHandle(FServer);
    FServer = INVALID_HANDLE_VALUE;
  }

 private:
  std::string FName;
  HANDLE FServer = INVALID_HANDLE_VALUE;
};

// A Read on a thread of its own, most likely waiting by the time the
// constructor returns.
class TPendingRead {
 public:
  explicit TPendingRead(wm::THidDevice& device)
      : FThread([this, &device] {
          // Set before Read, since nothing can be set from inside it. The constructor thus knows
          // only that the thread is about to read, and its short sleep covers the rest.
          FStarted.store(true);
          FResult = device.Read(FBuffer, kGuard);
        }) {
    while (!FStarted.load()) std::this_thread::yield();
    std::this_thread::sleep_for(20ms);
  }
  // Joins even when a failed assertion leaves the test early, so the thread cannot outlive the
  // buffer. The device must be declared before this object so that it is destroyed after it.
  ~TPendingRead() {
    if (FThread.joinable()) FThread.join();
  }
  TPendingRead(const TPendingRead&) = delete;
  TPendingRead& operator=(const TPendingRead&) = delete;

  // May be called once. The join also makes the thread's writes to the result and the buffer
  // visible here, so read Buffer only afterwards.
  wm::THidReadResult Join() {
    FThread.join();
    return FResult;
  }
  const std::array<std::uint8_t, 22>& Buffer() const { return FBuffer; }

 private:
  std::atomic<bool> FStarted{false};
  std::array<std::uint8_t, 22> FBuffer{};
  wm::THidReadResult FResult;
  // Declared last, so that the members the thread uses are built before it starts.
  std::thread FThread;
};

class Win32HidBackend : public testing::Test {
 protected:
  // A device on a pipe, opened and accepted.
  std::unique_ptr<wm::THidDevice> OpenPipe(TPipeDevice& pipe) {
    // ASSERT macros need a function that returns void, so failures here are only recorded and the
    // callers check the returned pointer themselves.
    EXPECT_TRUE(pipe.Ready()) << wm::LastWin32Error().message;
    wm::THidError error;
    auto device = FBackend.Open(pipe.Name(), error);
    EXPECT_NE(device, nullptr) << error.message;
    // The backend is connected by now, so ConnectNamedPipe reports ERROR_PIPE_CONNECTED, which
    // Accept takes as success.
    EXPECT_TRUE(pipe.Accept());
    return device;
  }

  wm::TWin32HidBackend FBackend;
};

TEST_F(Win32HidBackend, BindsSetupApiAndListsNoRemoteWhereThereIsNone) {
  ASSERT_TRUE(FBackend.SetupApiBound()) << FBackend.BindingFailure().message;
  EXPECT_EQ(FBackend.BindingFailure().code, 0);

  std::vector<wm::THidSkippedDevice> skipped;
  // Holds only on a machine without a remote, as one would turn up here or among the skipped.
  EXPECT_TRUE(FBackend.ListDevices(wm::kWiimoteVendorId, wm::kWiimoteProductIds, skipped).empty());
  // The streamed text is evaluated only on failure, so front() is not called on an empty vector.
  EXPECT_TRUE(skipped.empty()) << skipped.front().path << ": " << skipped.front().error.message;

  // The old entry shows that the list is cleared even when nothing is found.
  std::vector<std::string> list{"left over"};
  EXPECT_EQ(wm::TwmDeviceConnection::EnumerateDevices(&list, FBackend), 0);
  EXPECT_TRUE(list.empty());
}

TEST_F(Win32HidBackend, OpenOfAPathThatIsNotThereFailsWithItsCause) {
  struct TCase {
    const char* path;
    int code;
  };
  // Windows tells a missing folder, and an empty name, from a missing last part: the first two
  // give ERROR_PATH_NOT_FOUND, an absent device ERROR_FILE_NOT_FOUND.
  const std::array<TCase, 3> cases{{
      {"", ERROR_PATH_NOT_FOUND},
      {"\\\\?\\hid#vid_057e&pid_0306#0&0&0&0#{4d1e55b2-f16f-11cf-88cb-001111000030}", ERROR_FILE_NOT_FOUND},
      {"C:\\kyrrowen\\no such folder\\device", ERROR_PATH_NOT_FOUND},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    wm::THidError error;
    EXPECT_EQ(FBackend.Open(c.path, error), nullptr);
    EXPECT_EQ(error.code, c.code);
    EXPECT_FALSE(error.message.empty());
    EXPECT_EQ(error.message.find('\n'), std::string::npos);

    // The same cause reaches the connection's user.
    wm::TwmDeviceConnection connection(FBackend);
    EXPECT_FALSE(connection.Connect(c.path));
    EXPECT_FALSE(connection.Connected());
    EXPECT_EQ(connection.LastError(), error);
  }
}

TEST_F(Win32HidBackend, ReadsEachReportWholeAndWritesEachAsOneMessage) {
  TPipeDevice pipe;
  const auto device = OpenPipe(pipe);
  ASSERT_NE(device, nullptr);

  // Already waiting when the read starts, and a short one after it.
  ASSERT_TRUE(pipe.Send(Report({0x33, 0x01, 0x02})));
  ASSERT_TRUE(pipe.Send({0x20, 0x00, 0x00, 0x02}));
  std::array<std::uint8_t, 22> buffer{};
  auto result = device->Read(buffer, kGuard);
  ASSERT_EQ(result.status, wm::THidReadStatus::Ok) << result.error.message;
  EXPECT_EQ(result.size, 22u);
  EXPECT_EQ(TBytes(buffer.begin(), buffer.end()), Report({0x33, 0x01, 0x02}));
  // Overwrites the first report, so the four bytes checked below can come only from the second
  // read.
  buffer.fill(0xEE);
  result = device->Read(buffer, kGuard);
  ASSERT_EQ(result.status, wm::THidReadStatus::Ok) << result.error.message;
  EXPECT_EQ(result.size, 4u);
  EXPECT_EQ(TBytes(buffer.begin(), buffer.begin() + 4), (TBytes{0x20, 0x00, 0x00, 0x02}));

  wm::THidError error;
  ASSERT_TRUE(device->Write(Report({0x11, 0x10}), error)) << error.message;
  EXPECT_EQ(pipe.Receive(), Report({0x11, 0x10}));
}

TEST_F(Win32HidBackend, AReadThatTimesOutIsCancelledAndTheNextReportStillArrives) {
  TPipeDevice pipe;
  const auto device = OpenPipe(pipe);
  ASSERT_NE(device, nullptr);
  std::array<std::uint8_t, 22> buffer{};
  const auto timedOut = device->Read(buffer, 20ms);
  EXPECT_EQ(timedOut.status, wm::THidReadStatus::Timeout);
  // Running out of time is no failure, so it carries no cause.
  EXPECT_EQ(timedOut.error, wm::THidError{});

  // The cancelled read took nothing with it.
  ASSERT_TRUE(pipe.Send(Report({0x30, 0x08})));
  // Were the earlier read still pending, it would take this report and leave this one to time out.
  const auto result = device->Read(buffer, kGuard);
  ASSERT_EQ(result.status, wm::THidReadStatus::Ok) << result.error.message;
  EXPECT_EQ(TBytes(buffer.begin(), buffer.end()), Report({0x30, 0x08}));
}

TEST_F(Win32HidBackend, AWriteDuringAPendingReadGoesThroughAndTheReadGoesOn) {
  TPipeDevice pipe;
  const auto device = OpenPipe(pipe);
  ASSERT_NE(device, nullptr);
  TPendingRead read(*device);

  wm::THidError error;
  EXPECT_TRUE(device->Write(Report({0x12, 0x00, 0x33}), error)) << error.message;
  // The write arrives while the read still has nothing to return: its report is sent only on the
  // next line. Operations done strictly in turn would hold the write back until the read gave up.
  EXPECT_EQ(pipe.Receive(), Report({0x12, 0x00, 0x33}));
  ASSERT_TRUE(pipe.Send(Report({0x33})));
  EXPECT_EQ(read.Join().status, wm::THidReadStatus::Ok);
  EXPECT_EQ(read.Buffer()[0], 0x33);
}

TEST_F(Win32HidBackend, WakeReaderEndsAWaitingReadOrTheNextOne) {
  TPipeDevice pipe;
  const auto device = OpenPipe(pipe);
  ASSERT_NE(device, nullptr);
  std::array<std::uint8_t, 22> buffer{};

  // No read is waiting yet, so the wake-up has to be kept for the next one.
  device->WakeReader();
  EXPECT_EQ(device->Read(buffer, kGuard).status, wm::THidReadStatus::Interrupted);

  TPendingRead read(*device);
  // Should the thread not have reached Read yet, the wake-up is kept for it, so the result is the
  // same either way.
  device->WakeReader();
  EXPECT_EQ(read.Join().status, wm::THidReadStatus::Interrupted);

  // One wake-up is used up by one read: a report read next is read as usual.
  ASSERT_TRUE(pipe.Send(Report({0x20})));
  EXPECT_EQ(device->Read(buffer, kGuard).status, wm::THidReadStatus::Ok);
}

TEST_F(Win32HidBackend, ADeviceThatIsGoneFailsAtOnceWithItsCause) {
  TPipeDevice pipe;
  const auto device = OpenPipe(pipe);
  ASSERT_NE(device, nullptr);
  TPendingRead read(*device);
  pipe.Vanish();
  // Not a timeout: the read ended when the device went, not after its wait.
  const wm::THidReadResult gone = read.Join();
  EXPECT_EQ(gone.status, wm::THidReadStatus::Gone);
  EXPECT_EQ(gone.error.code, ERROR_BROKEN_PIPE);
  EXPECT_FALSE(gone.error.message.empty());

  // Gone stays gone: the next read and a write fail at once.
  std::array<std::uint8_t, 22> buffer{};
  const wm::THidReadResult next = device->Read(buffer, kGuard);
  EXPECT_EQ(next.status, wm::THidReadStatus::Gone) << next.error.code << " " << next.error.message;
  wm::THidError error;
  EXPECT_FALSE(device->Write(Report({0x15}), error));
  // Which code a write to a broken pipe gives is left open; it must only not be 0.
  EXPECT_NE(error.code, 0);
  EXPECT_TRUE(device->Close(error));
}

TEST_F(Win32HidBackend, AfterCloseReadsAndWritesFailAndASecondCloseSucceeds) {
  TPipeDevice pipe;
  const auto device = OpenPipe(pipe);
  ASSERT_NE(device, nullptr);
  wm::THidError error;
  EXPECT_TRUE(device->Close(error));
  EXPECT_TRUE(device->Close(error));
  EXPECT_EQ(error.code, 0) << error.message;
  // The seam's forms: failed at once, each with the closed handle's cause.
  std::array<std::uint8_t, 22> buffer{};
  const wm::THidReadResult read = device->Read(buffer, kGuard);
  // Error and not Gone: the device was closed from this side, not lost.
  EXPECT_EQ(read.status, wm::THidReadStatus::Error);
  EXPECT_EQ(read.error.code, ERROR_INVALID_HANDLE);
  EXPECT_FALSE(read.error.message.empty());
  EXPECT_FALSE(device->Write(Report({0x11}), error));
  EXPECT_EQ(error.code, ERROR_INVALID_HANDLE);
  device->WakeReader();  // the wake-up event outlives the close
}

TEST_F(Win32HidBackend, TheConnectionReadsAndWritesThroughIt) {
  TPipeDevice pipe;
  ASSERT_TRUE(pipe.Ready());
  wm::TwmDeviceConnection connection(FBackend);
  // Accept has to follow Connect, because it is Connect that opens the backend's end of the pipe.
  ASSERT_TRUE(connection.Connect(pipe.Name()));
  ASSERT_TRUE(pipe.Accept());

  ASSERT_TRUE(pipe.Send({0x33, 0x00, 0x08, 0x80, 0x81, 0x82}));
  std::unique_ptr<wm::TwmReport> report;
  ASSERT_TRUE(connection.ReadReport(report));
  ASSERT_NE(report, nullptr);
  // Padded with zeros to the 22 bytes of a report.
  const TBytes expected = Report({0x33, 0x00, 0x08, 0x80, 0x81, 0x82});
  EXPECT_EQ(TBytes(report->Bytes().begin(), report->Bytes().end()), expected);

  // Lasts to the end of the test and ends the run if Disconnect hangs.
  wmtest::TWatchdog watchdog("Disconnect");
  EXPECT_TRUE(connection.Disconnect());
  EXPECT_FALSE(connection.Connected());
}

}  // namespace
