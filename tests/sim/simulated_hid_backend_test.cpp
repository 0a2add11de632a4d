/*
 * Checks a simulated HID backend against the interface that the real library talks to, first
 * through raw device handles and then through the library's own connection class. A test adds fake
 * devices to a backend, opens one by path, and then works from both ends: it writes requests and
 * reads replies through the handle, while the remote's model sets what is sent and shows what
 * arrived. The backend also keeps counts of opens, closes and reads and a record of write
 * attempts, which the tests compare with the model's view. Tests of blocking reads run the read on
 * a second thread and wait until it is pending before they disturb it.
 */
#include "tests/sim/simulated_hid_backend.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <future>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <kyrrowen/remote/wm_device_connection.h>
#include <kyrrowen/remote/wm_input_reports.h>
#include <kyrrowen/remote/wm_output_reports.h>
#include "tests/support/hid_printers.h"
#include "tests/support/known_reports.h"

namespace wmsim {
namespace {

using namespace std::chrono_literals;
using wm::THidReadStatus;

// Waits that are only guards against a hang; nothing should come near them.
constexpr auto kGuard = 10s;

const auto Out = wmtest::Report22;

// The seam's calls; the cause goes to `cause` when given.
std::unique_ptr<wm::THidDevice> Open(TSimulatedHidBackend& backend, const std::string& path,
                                     wm::THidError* cause = nullptr) {
  // The error is copied out after success as well as failure, so a cause left over from an earlier
  // call cannot be mistaken for this one's. A successful call is expected to leave a default
  // THidError.
  wm::THidError error;
  auto device = backend.Open(path, error);
  if (cause != nullptr) *cause = error;
  return device;
}
bool Write(wm::THidDevice& device, const TBytes& report, wm::THidError* cause = nullptr) {
  wm::THidError error;
  const bool written = device.Write(report, error);
  if (cause != nullptr) *cause = error;
  return written;
}
bool Close(wm::THidDevice& device, wm::THidError* cause = nullptr) {
  wm::THidError error;
  const bool closed = device.Close(error);
  if (cause != nullptr) *cause = error;
  return closed;
}
std::vector<std::string> List(TSimulatedHidBackend& backend, std::uint16_t vendor, std::uint16_t product,
                              std::vector<wm::THidSkippedDevice>* skipped = nullptr) {
  // The skipped devices are gathered in a local list even when the caller does not ask for them,
  // because ListDevices needs somewhere to put them. A caller's list is replaced, not appended to.
  std::vector<wm::THidSkippedDevice> left;
  // The single product is passed as a span of length one over the by-value parameter, which lives
  // until the call returns.
  auto paths = backend.ListDevices(vendor, {&product, 1}, left);
  if (skipped != nullptr) *skipped = left;
  return paths;
}

// Keeps the result of a read together with the storage it was read into. Bytes() cuts the 22-byte
// buffer down to the reported size, so a 3-byte report compares equal to a 3-byte vector; it
// relies on the size being at most 22.
struct TRead {
  wm::THidReadResult result;
  std::array<std::uint8_t, 22> buffer{};
  TBytes Bytes() const { return TBytes(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(result.size)); }
};

TRead ReadOnce(wm::THidDevice& device, std::chrono::milliseconds timeout) {
  TRead r;
  r.result = device.Read(r.buffer, timeout);
  return r;
}

// --- Listing and opening ---------------------------------------------------

TEST(SimulatedHidBackendTest, ListsMatchingDevicesInTheOrderOfAdding) {
  // A default path takes its number from how many devices were added before, whatever their kind
  // or name. "/dev/wiimote" therefore uses up number 3, and the remote added after "/dev/hidraw4"
  // becomes "/dev/hidraw5". Changing the order of these calls changes the expected paths below.
  TSimulatedHidBackend backend;
  backend.AddOtherDevice("/dev/hidraw0", 0x046D, 0xC52B);
  backend.AddRemote();  // /dev/hidraw1
  backend.AddOtherDevice("/dev/hidraw2", 0x057E, 0x0330);
  backend.AddRemote("/dev/wiimote");
  backend.AddOtherDevice("/dev/hidraw4", 0x1234, 0x0306);
  backend.AddRemote();  // /dev/hidraw5
  backend.AddRemote();  // /dev/hidraw6, left unopenable
  backend.AddRemote();  // /dev/hidraw7, vanishes
  backend.SetOpenable("/dev/hidraw6", false);
  backend.Vanish("/dev/hidraw7");

  struct Case {
    std::uint16_t vendor;
    std::uint16_t product;
    std::vector<std::string> paths;
  };
  // Vendor and product must both match. Some devices share just one half with a remote:
  // 0x057E:0x0330 has the vendor and 0x1234:0x0306 the product. The last pair joins the vendor of
  // one device to the product of another and must find nothing.
  const std::vector<Case> cases = {
      {0x057E, 0x0306, {"/dev/hidraw1", "/dev/wiimote", "/dev/hidraw5"}},
      {0x057E, 0x0330, {"/dev/hidraw2"}},
      {0x1234, 0x0306, {"/dev/hidraw4"}},
      {0x046D, 0xC52B, {"/dev/hidraw0"}},
      {0x046D, 0x0306, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.vendor << ":" << c.product);
    EXPECT_EQ(List(backend, c.vendor, c.product), c.paths);
  }
  // Only the unopenable remote is said to be skipped; the vanished one is gone.
  std::vector<wm::THidSkippedDevice> skipped;
  List(backend, 0x057E, 0x0306, &skipped);
  EXPECT_EQ(skipped, (std::vector<wm::THidSkippedDevice>{{"/dev/hidraw6", TSimulatedHidBackend::kNoAccess}}));

  // A set of products: in the order of adding, not grouped by product.
  const std::uint16_t both[] = {0x0330, 0x0306};
  // Grouping by product would put "/dev/hidraw2" first here, since 0x0330 leads the set; the
  // expected list has it second, where it was added.
  EXPECT_EQ(backend.ListDevices(0x057E, both, skipped),
            (std::vector<std::string>{"/dev/hidraw1", "/dev/hidraw2", "/dev/wiimote", "/dev/hidraw5"}));

  // Made openable again, the remote takes its old place in the order of adding. That is the end of
  // the list, as "/dev/hidraw7" has vanished.
  backend.SetOpenable("/dev/hidraw6", true);
  EXPECT_EQ(List(backend, 0x057E, 0x0306),
            (std::vector<std::string>{"/dev/hidraw1", "/dev/wiimote", "/dev/hidraw5", "/dev/hidraw6"}));
  EXPECT_EQ(backend.Opens("/dev/hidraw1"), 0) << "listing is not opening";
}

TEST(SimulatedHidBackendTest, ListsEachDeviceWithItsProductAndTheIdentityItWasGiven) {
  TSimulatedHidBackend backend;
  // The first remote overrides the default product 0x0306 and is given no identity, so its two
  // text fields are expected to be empty. The second keeps the default product and gets both
  // texts.
  backend.AddRemote("/dev/hidraw1", 0x0330);
  backend.AddRemote("/dev/hidraw2");
  backend.SetIdentity("/dev/hidraw2", "Nintendo RVL-CNT-01", "00:1f:32:00:00:02");
  std::vector<wm::THidSkippedDevice> skipped;
  // Finding both remotes with one call also needs wm::kWiimoteProductIds to contain 0x0330 as well
  // as 0x0306.
  EXPECT_EQ(backend.ListDeviceInfo(0x057E, wm::kWiimoteProductIds, skipped),
            (std::vector<wm::THidDeviceInfo>{{"/dev/hidraw1", 0x0330, "", ""},
                                             {"/dev/hidraw2", 0x0306, "Nintendo RVL-CNT-01", "00:1f:32:00:00:02"}}));
  EXPECT_THROW(backend.SetIdentity("/dev/hidraw9", "", ""), std::out_of_range);
}

TEST(SimulatedHidBackendTest, PathsAreUniqueAndUnknownOnesAreRefused) {
  TSimulatedHidBackend backend;
  backend.AddRemote("/dev/hidraw1");
  EXPECT_THROW(backend.AddRemote("/dev/hidraw1"), std::invalid_argument);
  EXPECT_THROW(backend.AddOtherDevice("/dev/hidraw1", 1, 2), std::invalid_argument);
  // One device exists, so the next default path is "/dev/hidraw1", which is in use. The two
  // refused additions above must not have counted, or the default number would have moved past 1
  // and this call would succeed.
  EXPECT_THROW(backend.AddRemote(), std::invalid_argument) << "the default name is taken";
  EXPECT_THROW(backend.SetOpenable("/dev/nothing", false), std::out_of_range);
  EXPECT_THROW(backend.Remote("/dev/nothing"), std::out_of_range);
  backend.AddOtherDevice("/dev/mouse", 1, 2);
  // The path is known here, but it belongs to a device with no remote model behind it, so the
  // lookup fails just as for an unknown path.
  EXPECT_THROW(backend.Remote("/dev/mouse"), std::out_of_range);
  // Opening an unknown path is an ordinary failure reported by a null device, unlike the setup
  // calls above, which throw.
  EXPECT_EQ(Open(backend, "/dev/nothing"), nullptr);
}

TEST(SimulatedHidBackendTest, OpenFailsForUnopenableAndVanishedDevicesSayingWhy) {
  TSimulatedHidBackend backend;
  backend.AddRemote("/dev/a");
  backend.AddRemote("/dev/b");
  backend.AddRemote("/dev/c");
  backend.SetOpenable("/dev/b", false);
  backend.Vanish("/dev/c");
  struct Case {
    const char* path;
    bool opens;
    wm::THidError cause;
  };
  // "/dev/a" comes twice to show that it can be opened again after other paths have failed. Its
  // first handle is a temporary that is destroyed before the next case runs.
  const Case cases[] = {
      {"/dev/a", true, {}},
      {"/dev/b", false, TSimulatedHidBackend::kNoAccess},
      {"/dev/c", false, TSimulatedHidBackend::kNoEntry},
      {"/dev/nothing", false, TSimulatedHidBackend::kNoEntry},
      {"/dev/a", true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    wm::THidError cause;
    EXPECT_EQ(Open(backend, c.path, &cause) != nullptr, c.opens);
    EXPECT_EQ(cause, c.cause);
  }
  // The codes are the Linux errno values EACCES (13) and ENOENT (2), so a caller sees the same
  // numbers as from a real device node.
  EXPECT_EQ(TSimulatedHidBackend::kNoAccess, (wm::THidError{13, "Permission denied"}));
  EXPECT_EQ(TSimulatedHidBackend::kNoEntry, (wm::THidError{2, "No such file or directory"}));
  // Opens counts successes: two for "/dev/a", and none for the refused attempts on the other two.
  EXPECT_EQ(backend.Opens("/dev/a"), 2);
  EXPECT_EQ(backend.Opens("/dev/b"), 0);
  EXPECT_EQ(backend.Opens("/dev/c"), 0);
}

// --- Reading and writing ---------------------------------------------------

class SimulatedDeviceTest : public testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so the tests may use Device without
  // checking it for null.
  void SetUp() override {
    Device = Open(Backend, kPath);
    ASSERT_NE(Device, nullptr);
  }

  static constexpr const char* kPath = "/dev/hidraw0";
  // The order of these members matters. Backend must exist before Model's initializer adds the
  // remote to it, and Device, declared last, is destroyed before the backend it came from. Being
  // the first device added, the remote gets the default path that kPath names.
  TSimulatedHidBackend Backend;
  TRemoteModel& Model = Backend.AddRemote();
  std::unique_ptr<wm::THidDevice> Device;
};

TEST_F(SimulatedDeviceTest, RepliesAreReadAtTheirRealLength) {
  struct Case {
    TBytes request;
    std::size_t length;
    std::uint8_t id;
  };
  const std::vector<Case> cases = {
      {Out({0x15}), 7, 0x20},
      {Out({0x17, 0x00, 0x00, 0x00, 0x16, 0x00, 0x07}), 22, 0x21},
      {Out({0x16, 0x04, 0xB0, 0x00, 0x30, 0x01, 0x08}), 5, 0x22},
  };
  Model.SetBattery(0x64);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "request 0x" << std::hex << int{c.request[0]});
    ASSERT_TRUE(Write(*Device, c.request));
    TRead r;
    // The filler differs from zero, so a byte the read left alone can be told from one it cleared.
    // For the 7-byte reply, index 7 must still hold 0xEE.
    r.buffer.fill(0xEE);
    r.result = Device->Read(r.buffer, kGuard);
    ASSERT_EQ(r.result.status, THidReadStatus::Ok);
    EXPECT_EQ(r.result.size, c.length);
    EXPECT_EQ(r.buffer[0], c.id);
    // The 22-byte reply fills the buffer, so there is no byte beyond it to look at.
    if (c.length < r.buffer.size()) {
      EXPECT_EQ(r.buffer[c.length], 0xEE) << "nothing is written beyond the report";
    }
  }
  EXPECT_EQ(Model.Outputs().size(), cases.size());
}

TEST_F(SimulatedDeviceTest, ShortBufferGetsTheStartOfTheReport) {
  Model.SetBattery(0x42);
  ASSERT_TRUE(Write(*Device, Out({0x15})));
  // The reply is 7 bytes long and the buffer holds 4. The read still succeeds, and its size is the
  // number of bytes stored, not the length of the report.
  std::array<std::uint8_t, 4> small{};
  const wm::THidReadResult r = Device->Read(small, kGuard);
  ASSERT_EQ(r.status, THidReadStatus::Ok);
  EXPECT_EQ(r.size, 4u);
  EXPECT_EQ(small[0], 0x20);
}

TEST_F(SimulatedDeviceTest, ReadTimesOutWhenNothingIsDueAndCountsEveryCall) {
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ReadOnce(*Device, 5ms).result.status, THidReadStatus::Timeout);
  EXPECT_EQ(Backend.ReadCalls(kPath), 3);
}

TEST_F(SimulatedDeviceTest, StreamIsReadReportByReport) {
  ASSERT_TRUE(Write(*Device, Out({0x12, 0x04, 0x31})));
  // Two samples have to serve five reads: the first is sent once, and the last one repeats for as
  // long as the stream is read.
  Model.SetScript({TSample{{0x00, 0x08}, {1, 2, 3}, {}}, TSample{{0x00, 0x00}, {4, 5, 6}, {}}});
  std::vector<TBytes> got;
  while (got.size() < 5) {
    const TRead r = ReadOnce(*Device, kGuard);
    ASSERT_EQ(r.result.status, THidReadStatus::Ok);
    got.push_back(r.Bytes());
  }
  EXPECT_EQ(got[0], (TBytes{0x31, 0x00, 0x08, 1, 2, 3}));
  for (std::size_t i = 1; i < got.size(); ++i) EXPECT_EQ(got[i], (TBytes{0x31, 0x00, 0x00, 4, 5, 6})) << i;
}

TEST_F(SimulatedDeviceTest, ButtonChangeFromAnotherThreadWakesAWaitingRead) {
  auto read = std::async(std::launch::async, [this] { return ReadOnce(*Device, kGuard); });
  // Without this wait the change could come before the read began, and the test would pass without
  // a waiting read having been woken.
  ASSERT_TRUE(Backend.WaitForPendingRead(kPath, kGuard));
  Model.SetSample(TSample{{0x00, 0x08}, {128, 128, 154}, {}});
  const TRead r = read.get();
  ASSERT_EQ(r.result.status, THidReadStatus::Ok);
  // In this mode the report carries the id and the two button bytes, so the other three values of
  // the sample do not show up.
  EXPECT_EQ(r.Bytes(), (TBytes{0x30, 0x00, 0x08}));
}

TEST_F(SimulatedDeviceTest, WriteDuringAPendingReadGoesThroughAndItsReplyEndsTheRead) {
  auto read = std::async(std::launch::async, [this] { return ReadOnce(*Device, kGuard); });
  ASSERT_TRUE(Backend.WaitForPendingRead(kPath, kGuard));
  EXPECT_TRUE(Write(*Device, Out({0x11, 0x20})));
  // The LEDs are the high half of the second byte: 0x20 gives 0x02. This request has no reply, so
  // the read stays pending until the status request below.
  EXPECT_EQ(Model.LEDs(), 0x02) << "delivered while the read still waits";
  EXPECT_TRUE(Write(*Device, Out({0x15})));
  const TRead r = read.get();
  ASSERT_EQ(r.result.status, THidReadStatus::Ok);
  // The fourth byte repeats the LEDs just set, as 0x20. The last byte is the battery level, here
  // the model's default, since the test sets none.
  EXPECT_EQ(r.Bytes(), (TBytes{0x20, 0x00, 0x00, 0x20, 0x00, 0x00, 0xC0}));
}

TEST_F(SimulatedDeviceTest, WakeReaderInterruptsAWaitingReadOrTheNextOne) {
  auto read = std::async(std::launch::async, [this] { return ReadOnce(*Device, kGuard); });
  ASSERT_TRUE(Backend.WaitForPendingRead(kPath, kGuard));
  Device->WakeReader();
  EXPECT_EQ(read.get().result.status, THidReadStatus::Interrupted);

  // No read is waiting now, so the wake has to be remembered until the next read takes it.
  Device->WakeReader();
  EXPECT_EQ(ReadOnce(*Device, kGuard).result.status, THidReadStatus::Interrupted);
  // One wake, one interrupted read.
  EXPECT_EQ(ReadOnce(*Device, 5ms).result.status, THidReadStatus::Timeout);
}

// The reply is already due when the wake arrives. The first read must report the wake without
// using up the reply, which the second read then returns.
TEST_F(SimulatedDeviceTest, WakeTakesPrecedenceOverADueReport) {
  ASSERT_TRUE(Write(*Device, Out({0x15})));
  Device->WakeReader();
  EXPECT_EQ(ReadOnce(*Device, kGuard).result.status, THidReadStatus::Interrupted);
  EXPECT_EQ(ReadOnce(*Device, kGuard).result.status, THidReadStatus::Ok) << "the reply is still there";
}

TEST_F(SimulatedDeviceTest, WriteFilterFailsTheChosenWritesOnly) {
  // A filter that returns true makes the write fail; false lets it through to the remote.
  Backend.SetWriteFilter(kPath, [](std::span<const std::uint8_t> r) { return r[0] == 0x11; });
  wm::THidError cause;
  EXPECT_FALSE(Write(*Device, Out({0x11, 0x10}), &cause));
  EXPECT_EQ(cause, TSimulatedHidBackend::kRefused);
  EXPECT_TRUE(Write(*Device, Out({0x15, 0x01})));
  EXPECT_FALSE(Write(*Device, Out({0x11, 0x21})));
  // An empty filter removes the refusal, so the same kind of report that failed above now gets
  // through.
  Backend.SetWriteFilter(kPath, {});
  EXPECT_TRUE(Write(*Device, Out({0x11, 0x40})));

  const std::vector<TWriteAttempt> attempts = Backend.WriteAttempts(kPath);
  // Refused and delivered writes are recorded alike, in the order of the calls, and the Delivered
  // flag tells them apart.
  ASSERT_EQ(attempts.size(), 4u);
  const std::vector<bool> delivered = {false, true, false, true};
  for (std::size_t i = 0; i < attempts.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(attempts[i].Delivered, delivered[i]);
  }
  EXPECT_EQ(attempts[2].Bytes, Out({0x11, 0x21}));

  // The failed writes never reached the remote: no LED, no rumble change.
  const std::vector<TOutputRecord> outputs = Model.Outputs();
  ASSERT_EQ(outputs.size(), 2u);
  EXPECT_EQ(outputs[0].Bytes, Out({0x15, 0x01}));
  EXPECT_EQ(outputs[1].Bytes, Out({0x11, 0x40}));
  // The last delivered report gives 0x40 >> 4 = 0x04. This value alone could not reveal an earlier
  // refused write that got through, which is why the outputs are compared as well.
  EXPECT_EQ(Model.LEDs(), 0x04);
  EXPECT_EQ(Model.RumbleHistory().size(), 2u);
}

TEST_F(SimulatedDeviceTest, ClearedWriteRecordsStartAgainWithTheNextWrite) {
  ASSERT_TRUE(Write(*Device, Out({0x11, 0x10})));
  ASSERT_TRUE(Write(*Device, Out({0x15})));
  // This empties the backend's record of attempts and leaves the model's own list of outputs
  // alone, hence one attempt but three outputs at the end.
  Backend.ClearWriteAttempts(kPath);
  EXPECT_TRUE(Backend.WriteAttempts(kPath).empty());
  ASSERT_TRUE(Write(*Device, Out({0x11, 0x20})));
  const std::vector<TWriteAttempt> attempts = Backend.WriteAttempts(kPath);
  ASSERT_EQ(attempts.size(), 1u);
  EXPECT_EQ(attempts[0].Bytes, Out({0x11, 0x20}));
  // The remote saw all three.
  EXPECT_EQ(Model.Outputs().size(), 3u);
}

TEST_F(SimulatedDeviceTest, VanishedRemoteFailsWaitingAndLaterReadsAtOnceAndEveryWrite) {
  // Each read would wait far beyond the guard if it waited at all.
  auto read = std::async(std::launch::async, [this] { return ReadOnce(*Device, 10 * kGuard); });
  ASSERT_TRUE(Backend.WaitForPendingRead(kPath, kGuard));
  Backend.Vanish(kPath);
  // The read's own timeout is 100 s and this wait is 10 s, so a result in time means that the
  // vanishing ended the read. The check must come before get(), which would simply block.
  ASSERT_EQ(read.wait_for(kGuard), std::future_status::ready);
  const wm::THidReadResult waiting = read.get().result;
  EXPECT_EQ(waiting.status, THidReadStatus::Gone);
  EXPECT_EQ(waiting.error, TSimulatedHidBackend::kGone);

  wm::THidError cause;
  EXPECT_FALSE(Write(*Device, Out({0x15}), &cause));
  EXPECT_EQ(cause, TSimulatedHidBackend::kGone);
  // Two reads in a row show that being gone is a lasting state and not an event used up by the
  // first read that sees it. They share one task, so a single guard covers both.
  auto later = std::async(std::launch::async, [this] {
    return std::array<TRead, 2>{ReadOnce(*Device, 10 * kGuard), ReadOnce(*Device, 10 * kGuard)};
  });
  ASSERT_EQ(later.wait_for(kGuard), std::future_status::ready);
  for (const TRead& r : later.get()) {
    EXPECT_EQ(r.result.status, THidReadStatus::Gone);
    EXPECT_EQ(r.result.error, TSimulatedHidBackend::kGone);
  }
  EXPECT_TRUE(Model.Outputs().empty());
  // A write to a vanished remote is still recorded as an attempt, though the model sees no output.
  ASSERT_EQ(Backend.WriteAttempts(kPath).size(), 1u);
  EXPECT_FALSE(Backend.WriteAttempts(kPath)[0].Delivered);
  EXPECT_TRUE(List(Backend, 0x057E, 0x0306).empty());
}

TEST_F(SimulatedDeviceTest, ReplyDueBeforeVanishingIsLostWithTheRemote) {
  ASSERT_TRUE(Write(*Device, Out({0x15})));
  Backend.Vanish(kPath);
  EXPECT_EQ(ReadOnce(*Device, 5ms).result.status, THidReadStatus::Gone);
}

// The order of precedence is wake first, then gone. The wake is used up by one read, and the next
// reports the loss.
TEST_F(SimulatedDeviceTest, AWakeBeforeAReadOfAVanishedRemoteStillComesFirst) {
  Backend.Vanish(kPath);
  Device->WakeReader();
  EXPECT_EQ(ReadOnce(*Device, kGuard).result.status, THidReadStatus::Interrupted);
  EXPECT_EQ(ReadOnce(*Device, kGuard).result.status, THidReadStatus::Gone);
}

TEST_F(SimulatedDeviceTest, ClosedDeviceFailsAtOnceWhateverTheCloseReports) {
  for (const bool closeFails : {false, true}) {
    SCOPED_TRACE(closeFails ? "close fails" : "close succeeds");
    Backend.SetCloseFails(kPath, closeFails);
    // This is a second handle on the path that the fixture already has open, so closing it must
    // not disturb the first.
    auto device = Open(Backend, kPath);
    ASSERT_NE(device, nullptr);
    wm::THidError cause;
    EXPECT_EQ(Close(*device, &cause), !closeFails);
    EXPECT_EQ(cause, closeFails ? TSimulatedHidBackend::kBadClose : wm::THidError{});
    const TRead r = ReadOnce(*device, kGuard);
    EXPECT_EQ(r.result.status, THidReadStatus::Error);
    // After a failed close the handle still counts as closed: later calls report kClosed, not the
    // close's own error kBadClose.
    EXPECT_EQ(r.result.error, TSimulatedHidBackend::kClosed);
    EXPECT_FALSE(Write(*device, Out({0x15}), &cause));
    EXPECT_EQ(cause, TSimulatedHidBackend::kClosed);
  }
  // One close for each pass of the loop, the failed one included. Destroying a handle that was
  // already closed adds nothing to the count.
  EXPECT_EQ(Backend.Closes(kPath), 2);
  EXPECT_TRUE(Model.Outputs().empty());
  // The first device is still open.
  EXPECT_TRUE(Write(*Device, Out({0x15})));
}

TEST_F(SimulatedDeviceTest, NewlyOpenedDeviceSeesNothingFromBefore) {
  ASSERT_TRUE(Write(*Device, Out({0x15})));
  // The reporting mode belongs to the remote and outlives the handle, while the status reply
  // waiting from the line above belongs to the old connection. The first read after reopening
  // therefore finds 0x31 and not 0x20.
  ASSERT_TRUE(Write(*Device, Out({0x12, 0x04, 0x31})));
  ASSERT_TRUE(Close(*Device));
  auto again = Open(Backend, kPath);
  ASSERT_NE(again, nullptr);
  const TRead r = ReadOnce(*again, kGuard);
  ASSERT_EQ(r.result.status, THidReadStatus::Ok);
  EXPECT_EQ(r.buffer[0], 0x31) << "the old status reply is gone, the stream goes on";
}

TEST(SimulatedOtherDeviceTest, OtherDeviceTakesWritesAndSendsNothing) {
  TSimulatedHidBackend backend;
  backend.AddOtherDevice("/dev/mouse", 0x046D, 0xC52B);
  auto device = Open(backend, "/dev/mouse");
  ASSERT_NE(device, nullptr);
  EXPECT_TRUE(Write(*device, Out({0x15})));
  // The timeout is short because it is expected to run out: this kind of device answers no
  // request.
  EXPECT_EQ(ReadOnce(*device, 5ms).result.status, THidReadStatus::Timeout);
  EXPECT_EQ(backend.WriteAttempts("/dev/mouse").size(), 1u);
}

// --- With the library's connection -----------------------------------------

TEST(SimulatedHidBackendConnectionTest, ConnectionTalksToTheSimulatedRemote) {
  TSimulatedHidBackend backend;
  // This device takes number 0, so the remote becomes "/dev/hidraw1" and the enumeration has
  // something to leave out.
  backend.AddOtherDevice("/dev/hidraw0", 0x046D, 0xC52B);
  TRemoteModel& model = backend.AddRemote();
  model.SetBattery(0x9A);
  std::vector<std::string> paths;
  ASSERT_EQ(wm::TwmDeviceConnection::EnumerateDevices(&paths, backend), 1);
  ASSERT_EQ(paths, std::vector<std::string>{"/dev/hidraw1"});

  wm::TwmDeviceConnection connection(backend);
  ASSERT_TRUE(connection.Connect(paths[0]));
  wm::TwmOutputReportLEDs leds;
  leds.SetLEDs(0x01);
  ASSERT_TRUE(connection.WriteReport(leds));
  ASSERT_TRUE(connection.WriteReport(wm::TwmOutputReportStatus{}));

  std::unique_ptr<wm::TwmReport> report;
  // A call may return without a report, so the read is tried up to 50 times and stops at the first
  // one received.
  for (int i = 0; i < 50 && !report; ++i) connection.ReadReport(report);
  const auto* status = dynamic_cast<const wm::TwmInputReportStatus*>(report.get());
  // The cast gives null both when no report came and when it was of another type, so this one
  // check covers both.
  ASSERT_NE(status, nullptr);
  // The LED report was written before the status request, so the reply must already show the new
  // LEDs.
  EXPECT_EQ(status->GetLEDs(), 0x01);
  EXPECT_EQ(status->GetByte(6), 0x9A);
  // The reply has 7 bytes, so index 7 is the first one the remote did not send.
  EXPECT_EQ(status->GetByte(7), 0x00) << "the rest of the 22 bytes is empty";

  // Two outputs for two WriteReport calls also shows that Connect sent nothing to the remote by
  // itself.
  ASSERT_EQ(model.Outputs().size(), 2u);
  EXPECT_EQ(model.Outputs()[0].Bytes, TBytes(leds.Bytes().begin(), leds.Bytes().end()));
  EXPECT_TRUE(connection.Disconnect());
  EXPECT_EQ(backend.Closes("/dev/hidraw1"), 1);
}

TEST(SimulatedHidBackendConnectionTest, DisconnectWakesTheReaderThread) {
  TSimulatedHidBackend backend;
  backend.AddRemote();
  wm::TwmDeviceConnection connection(backend);
  ASSERT_TRUE(connection.Connect("/dev/hidraw0"));
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    std::unique_ptr<wm::TwmReport> report;
    while (!stop) connection.ReadReport(report);
  });
  // The reader must be waiting inside a read before Disconnect is called, or there would be
  // nothing to wake.
  ASSERT_TRUE(backend.WaitForPendingRead("/dev/hidraw0", kGuard));
  EXPECT_TRUE(connection.Disconnect());
  // The flag is set after Disconnect, so it cannot be what ended the pending read. The thread uses
  // `connection` and `stop` by reference and has to be joined before they go out of scope.
  stop = true;
  reader.join();
  EXPECT_GE(backend.ReadCalls("/dev/hidraw0"), 1);
}

}  // namespace
}  // namespace wmsim
