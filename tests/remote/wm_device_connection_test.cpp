/*
 * Drives TwmDeviceConnection against a scripted backend, so that listing, connecting, reading,
 * writing and failing can be checked without a remote. A test adds devices by path, queues the
 * outcomes of their reads or sets their failure flags, calls the connection, and then compares its
 * results with what the device state recorded. That state is shared with the test and can still be
 * asked after the device object is gone. Tests with two threads wait until the device reports a
 * read in flight before the main thread acts, which fixes the order of events. Breaches such as a
 * read during a close are gathered in Violations.
 */
#include <kyrrowen/remote/wm_device_connection.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include <kyrrowen/remote/wm_extension_reports.h>
#include <kyrrowen/remote/wm_input_reports.h>
#include <kyrrowen/remote/wm_output_reports.h>
#include "tests/support/hid_printers.h"
#include "tests/support/scripted_hid_backend.h"
#include "tests/support/watchdog.h"

namespace wm {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

using wmtest::kGuard;
using wmtest::TWatchdog;

using wmtest::kCloseCause;
using wmtest::kMissingCause;
using wmtest::kOpenCause;
using wmtest::kReadCause;
using wmtest::kWriteCause;
using wmtest::Report;
using wmtest::Status;
using wmtest::TFakeBackend;
using wmtest::TFakeDeviceState;
using wmtest::TReadOutcome;

// Fills the bytes after the id with first + i, modulo 256. With the defaults they run from 0xA2 to
// 0xB6 and none is zero, so padding and leftovers can be told from data. The size must be at least
// 1, because the id is written without a check.
Bytes Patterned(std::uint8_t id, std::size_t size = kReportSize, std::uint8_t first = 0xA1) {
  Bytes bytes(size);
  bytes[0] = id;
  for (std::size_t i = 1; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(first + i);
  return bytes;
}

Bytes ToBytes(const TwmReport& report) { return Bytes(report.Bytes().begin(), report.Bytes().end()); }

constexpr const char* kPath = "/dev/hidraw0";

// One remote at kPath, and a connection that may open it.
struct TOneRemote {
  explicit TOneRemote(std::chrono::milliseconds readWait = TwmDeviceConnection::kReadWait)
      : connection(backend, readWait) {}
  bool Connect() { return connection.Connect(kPath); }

  // The order of the members matters: Add needs the backend to be built, and the connection,
  // declared last, is destroyed first, while the backend it opens devices through still exists.
  TFakeBackend backend;
  const std::shared_ptr<TFakeDeviceState> device = backend.Add(kPath);
  TwmDeviceConnection connection;
};

// A test whose connection to its one remote, with this read wait, is open
// when its body begins.
template <std::chrono::milliseconds::rep kReadWaitMs = TwmDeviceConnection::kReadWait.count()>
class TOpenConnection : public testing::Test, protected TOneRemote {
 protected:
  // The wait arrives as a bare count of milliseconds, since a chrono duration cannot itself be a
  // template argument.
  TOpenConnection() : TOneRemote(std::chrono::milliseconds(kReadWaitMs)) {}
  // A fatal failure in SetUp keeps the body from running, so the tests can take an open connection
  // for granted.
  void SetUp() override { ASSERT_TRUE(Connect()); }
};
// These classes add nothing to their base; they give the groups of tests suite names of their own.
class OpenConnectionRead : public TOpenConnection<> {};
class OpenConnectionWrite : public TOpenConnection<> {};
class OpenConnectionThreads : public TOpenConnection<> {};
class OpenConnectionVanished : public TOpenConnection<> {};
// Reads that never wait, and reads that wait an hour: only a wake-up ends
// such a read early.
class OpenConnectionNotWaiting : public TOpenConnection<0> {};
class OpenConnectionWaitingAnHour : public TOpenConnection<std::chrono::milliseconds(std::chrono::hours(1)).count()> {};

// ---------------------------------------------------------------------------
// Listing

TEST(DeviceConnectionEnumerate, ListsEveryRemoteInOrderAfterClearingTheList) {
  struct Device {
    const char* path;
    std::uint16_t vendorId;
    std::uint16_t productId;
    // False makes the device refuse to be opened, which leaves it out of the listing though its
    // ids match.
    bool openable;
  };
  struct Case {
    const char* name;
    std::vector<Device> devices;
    std::vector<std::string> expected;      // the original remote's product alone
    std::vector<std::string> expectedBoth;  // asked for 0x0306 and 0x0330
  };
  // A device counts when both its vendor and its product match. In the mixed case, five devices
  // give two for 0x0306 alone, hidraw5 and hidraw2; asking for 0x0330 as well adds hidraw0 between
  // them. The paths keep the order in which they were added and are not sorted.
  const std::vector<Case> cases = {
      {"no HID device at all", {}, {}, {}},
      {"no remote among other devices",
       {{"/dev/hidraw0", 0x046D, 0xC52B, true}, {"/dev/hidraw1", 0x057E, 0x0307, true}},
       {},
       {}},
      {"one remote", {{"/dev/hidraw3", 0x057E, 0x0306, true}}, {"/dev/hidraw3"}, {"/dev/hidraw3"}},
      {"one remote Plus", {{"/dev/hidraw3", 0x057E, 0x0330, true}}, {}, {"/dev/hidraw3"}},
      {"remotes of both products among others, in the system's order",
       {{"/dev/hidraw5", 0x057E, 0x0306, true},
        {"/dev/hidraw0", 0x057E, 0x0330, true},  // the Plus
        {"/dev/hidraw1", 0x057F, 0x0306, true},  // same product, other vendor
        {"/dev/hidraw4", 0x057E, 0x0331, true},  // same vendor, other product
        {"/dev/hidraw2", 0x057E, 0x0306, true}},
       {"/dev/hidraw5", "/dev/hidraw2"},
       {"/dev/hidraw5", "/dev/hidraw0", "/dev/hidraw2"}},
      {"a remote that cannot be opened is skipped",
       {{"/dev/hidraw0", 0x057E, 0x0306, false}, {"/dev/hidraw1", 0x057E, 0x0306, true}},
       {"/dev/hidraw1"},
       {"/dev/hidraw1"}},
  };
  const std::uint16_t both[] = {0x0306, 0x0330};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TFakeBackend backend;
    for (const auto& d : c.devices) backend.Add(d.path, d.vendorId, d.productId, d.openable);

    // Both entries must be gone afterwards, also in the cases that find nothing. One of them looks
    // like a real path, so a leftover could otherwise pass for a device.
    std::vector<std::string> list = {"stale entry", "/dev/hidraw9"};
    EXPECT_EQ(TwmDeviceConnection::EnumerateDevices(&list, backend), static_cast<int>(c.expected.size()));
    EXPECT_EQ(list, c.expected);
    // Filled again, because the call above has already cleared it and this overload must do so
    // too.
    list = {"stale entry"};
    EXPECT_EQ(TwmDeviceConnection::EnumerateDevices(&list, both, backend), static_cast<int>(c.expectedBoth.size()));
    EXPECT_EQ(list, c.expectedBoth);

    // Without a list the number is the same.
    EXPECT_EQ(TwmDeviceConnection::EnumerateDevices(nullptr, backend), static_cast<int>(c.expected.size()));
    EXPECT_EQ(TwmDeviceConnection::EnumerateDevices(nullptr, both, backend), static_cast<int>(c.expectedBoth.size()));
    // The listing opens nothing through the connection's side of the seam.
    EXPECT_TRUE(backend.Log.empty());
  }
}

TEST(DeviceConnectionEnumerate, SaysWhyEachRemoteWasLeftOutToWhoeverAsks) {
  TFakeBackend backend;
  backend.Add("/dev/hidraw0", kWiimoteVendorId, kWiimoteProductId, /*openable=*/false);
  backend.Add("/dev/hidraw1");
  backend.Add("/dev/hidraw2", 0x046D, 0xC52B, /*openable=*/false);  // not asked for: not said
  backend.Add("/dev/hidraw3", kWiimoteVendorId, kWiimoteProductId, /*openable=*/false);

  std::vector<std::string> list;
  // The list of skipped devices is an output as well, so what it held before the call must not
  // survive.
  std::vector<THidSkippedDevice> skipped = {{"stale entry", kReadCause}};
  EXPECT_EQ(TwmDeviceConnection::EnumerateDevices(&list, backend, &skipped), 1);
  EXPECT_EQ(list, std::vector<std::string>{"/dev/hidraw1"});
  // The refused remotes come in the order they were added, each with the cause of its failed open.
  // They are not part of the number returned, which is 1 for the single remote that opens.
  EXPECT_EQ(skipped, (std::vector<THidSkippedDevice>{{"/dev/hidraw0", kOpenCause}, {"/dev/hidraw3", kOpenCause}}));

  // Whoever does not ask gets the same number.
  EXPECT_EQ(TwmDeviceConnection::EnumerateDevices(nullptr, backend, nullptr), 1);
  EXPECT_EQ(TwmDeviceConnection::EnumerateDevices(nullptr, backend), 1);
}

// A backend that knows only paths gives them, and nothing more, through the
// seam's listing with details.
TEST(DeviceConnectionEnumerate, DeviceInfoOfABackendOfPathsAloneIsTheirPaths) {
  TFakeBackend backend;
  backend.Add("/dev/hidraw4", kWiimoteVendorId, kWiimotePlusProductId);
  backend.Add("/dev/hidraw0", kWiimoteVendorId, kWiimoteProductId, /*openable=*/false);
  backend.Add("/dev/hidraw2", 0x046D, 0xC52B);
  backend.Add("/dev/hidraw1");
  std::vector<THidSkippedDevice> skipped;
  // Both products are asked for, so the Plus is listed, and first, as it was added first. The
  // fields after the path stay 0 and empty because this backend has nothing to fill them with.
  // hidraw2 has another vendor and appears in neither list.
  EXPECT_EQ(TwmDeviceConnection::EnumerateDeviceInfo(kWiimoteProductIds, backend, &skipped),
            (std::vector<THidDeviceInfo>{{"/dev/hidraw4", 0, "", ""}, {"/dev/hidraw1", 0, "", ""}}));
  EXPECT_EQ(skipped, (std::vector<THidSkippedDevice>{{"/dev/hidraw0", kOpenCause}}));
  EXPECT_EQ(TwmDeviceConnection::EnumerateDeviceInfo(kWiimoteProductIds, backend).size(), 2U);
}

TEST(DeviceConnectionEnumerate, EveryListedPathIsAcceptedByConnect) {
  TFakeBackend backend;
  backend.Add("/dev/hidraw7");
  backend.Add("/dev/hidraw2");
  std::vector<std::string> list;
  ASSERT_EQ(TwmDeviceConnection::EnumerateDevices(&list, backend), 2);
  for (const auto& path : list) {
    SCOPED_TRACE(path);
    // Built anew for each path and destroyed at the end of the turn, so no device is left open
    // when the next path is tried.
    TwmDeviceConnection connection(backend);
    EXPECT_TRUE(connection.Connect(path));
    EXPECT_TRUE(connection.Connected());
  }
}

// ---------------------------------------------------------------------------
// States and notifications

// A connection whose notifications are written to a log, with the sender
// checked against the connection.
class TLoggedConnection {
 public:
  explicit TLoggedConnection(TFakeBackend& backend) : Connection(std::make_unique<TwmDeviceConnection>(backend)) {
    // The log is declared first, so it outlives the connection's last
    // notification, raised by its destruction.
    Connection->OnConnect = [this](TObject& sender) {
      Log.push_back("OnConnect");
      // A wrong sender adds a line of its own, so comparing the log as a whole catches it without
      // a separate check.
      if (&sender != Connection.get()) Log.push_back("wrong sender");
    };
    Connection->OnDisconnect = [this](TObject& sender) {
      Log.push_back("OnDisconnect");
      if (&sender != Connection.get()) Log.push_back("wrong sender");
    };
  }
  std::vector<std::string> Log;
  std::unique_ptr<TwmDeviceConnection> Connection;
};

// Each row starts with either nothing or the old device open, performs one action and then checks
// four things: the result, the notifications and their order, whether the connection says it is
// open, and which device a write reaches.
TEST(DeviceConnectionState, EachTransitionGivesItsResultStateAndNotificationsBeforeReturning) {
  enum class Action { Connect, Disconnect };
  struct Case {
    const char* name;
    bool startOpen;  // "/dev/old" open before the action
    // Matters only together with startOpen, as otherwise the old device is never closed.
    bool oldCloseFails;
    Action action;
    const char* path;  // for Connect: "/dev/new" opens, "/dev/missing" and "" do not
    bool result;
    std::vector<std::string> log;  // notifications, then "returned"
    const char* openAfter;         // the device open afterwards, or nullptr
  };
  // Two rules are worth tracing. If the old device closes but the new one cannot be opened,
  // OnDisconnect has been raised, Connect gives false and nothing is open: the old device is not
  // opened again. If the close itself fails, Connect stops there, raises nothing and keeps the old
  // device. Disconnect with nothing open still succeeds and raises OnDisconnect.
  const std::vector<Case> cases = {
      {"closed, Connect opens", false, false, Action::Connect, "/dev/new", true, {"OnConnect", "returned"}, "/dev/new"},
      {"closed, Connect cannot open", false, false, Action::Connect, "/dev/missing", false, {"returned"}, nullptr},
      {"closed, Connect with an empty path", false, false, Action::Connect, "", false, {"returned"}, nullptr},
      {"open, Connect closes then opens",
       true,
       false,
       Action::Connect,
       "/dev/new",
       true,
       {"OnDisconnect", "OnConnect", "returned"},
       "/dev/new"},
      {"open, Connect closes then cannot open",
       true,
       false,
       Action::Connect,
       "/dev/missing",
       false,
       {"OnDisconnect", "returned"},
       nullptr},
      {"open, Connect whose close fails", true, true, Action::Connect, "/dev/new", false, {"returned"}, "/dev/old"},
      {"open, Disconnect", true, false, Action::Disconnect, nullptr, true, {"OnDisconnect", "returned"}, nullptr},
      {"open, Disconnect whose close fails", true, true, Action::Disconnect, nullptr, false, {"returned"}, "/dev/old"},
      {"closed, Disconnect", false, false, Action::Disconnect, nullptr, true, {"OnDisconnect", "returned"}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TFakeBackend backend;
    const auto oldDevice = backend.Add("/dev/old");
    const auto newDevice = backend.Add("/dev/new");
    backend.Add("/dev/missing", kWiimoteVendorId, kWiimoteProductId, /*openable=*/false);
    // Set without the lock, which is fine here because no second thread uses the device.
    oldDevice->closeFails = c.oldCloseFails;
    TLoggedConnection logged(backend);
    TwmDeviceConnection& connection = *logged.Connection;
    if (c.startOpen) {
      ASSERT_TRUE(connection.Connect("/dev/old"));
      // Drops what the preparation logged, so that both logs hold the action's entries alone.
      logged.Log.clear();
      backend.Log.clear();
    }

    const bool result = c.action == Action::Connect ? connection.Connect(c.path) : connection.Disconnect();
    // Marks the moment the call came back. A notification raised later would stand after this
    // entry and make the comparison fail.
    logged.Log.push_back("returned");

    EXPECT_EQ(result, c.result);
    EXPECT_EQ(logged.Log, c.log);
    EXPECT_EQ(connection.Connected(), c.openAfter != nullptr);

    // Which device is open shows in where a write goes.
    const TwmOutputReportStatus probe;
    // Doubles as a check of the closed state: with no device open the write must give false.
    EXPECT_EQ(connection.WriteReport(probe), c.openAfter != nullptr);
    const std::string openAfter = c.openAfter ? c.openAfter : "";
    // At most one of the two devices may have received the probe, and neither when openAfter is
    // nullptr.
    EXPECT_EQ(oldDevice->Get(&TFakeDeviceState::writes).size(), openAfter == "/dev/old" ? 1u : 0u);
    EXPECT_EQ(newDevice->Get(&TFakeDeviceState::writes).size(), openAfter == "/dev/new" ? 1u : 0u);

    if (c.startOpen && c.oldCloseFails) {
      // A failed close opens nothing else.
      EXPECT_TRUE(backend.Log.empty());
      EXPECT_FALSE(oldDevice->Get(&TFakeDeviceState::closed));
    }
    if (c.startOpen && !c.oldCloseFails) {
      // The old device was closed once and released before anything was opened.
      EXPECT_EQ(oldDevice->Get(&TFakeDeviceState::closeCalls), 1);
      // Closing is not enough: the device object itself must have been destroyed by the time the
      // action returns.
      EXPECT_FALSE(oldDevice->Get(&TFakeDeviceState::alive));
    }
    EXPECT_TRUE(backend.Violations().empty());
  }
}

TEST(DeviceConnectionState, ConnectOverAnOpenDeviceClosesItBeforeOpeningTheNextOne) {
  TFakeBackend backend;
  const auto device = backend.Add("/dev/hidraw0");
  std::vector<std::string> order;  // outlives the connection's last notification
  TwmDeviceConnection connection(backend);
  connection.OnDisconnect = [&](TObject&) {
    // Asks the device at the moment of the notification, so the text records whether the close had
    // already happened.
    order.push_back(device->Get(&TFakeDeviceState::closed) ? "OnDisconnect after close" : "OnDisconnect before close");
  };
  ASSERT_TRUE(connection.Connect("/dev/hidraw0"));
  // The same path again: the open must find it closed.
  ASSERT_TRUE(connection.Connect("/dev/hidraw0"));
  // One entry, from the second Connect: the first found nothing open and so raised no
  // OnDisconnect. The one raised by the connection's destruction comes after this check.
  EXPECT_EQ(order, std::vector<std::string>{"OnDisconnect after close"});
  EXPECT_EQ(device->Get(&TFakeDeviceState::closeCalls), 1);
  EXPECT_TRUE(connection.Connected());
}

TEST(DeviceConnectionState, DisconnectWithNothingOpenRaisesOnDisconnectEveryTime) {
  TFakeBackend backend;
  TLoggedConnection logged(backend);
  // A handler for OnDisconnect must therefore cope with being called without an OnConnect before
  // it, and more than once in a row.
  EXPECT_TRUE(logged.Connection->Disconnect());
  EXPECT_TRUE(logged.Connection->Disconnect());
  EXPECT_EQ(logged.Log, (std::vector<std::string>{"OnDisconnect", "OnDisconnect"}));
}

TEST(DeviceConnectionState, AFailedCloseCanBeRetried) {
  TFakeBackend backend;
  const auto device = backend.Add("/dev/hidraw0");
  device->closeFails = true;
  TLoggedConnection logged(backend);
  ASSERT_TRUE(logged.Connection->Connect("/dev/hidraw0"));
  EXPECT_FALSE(logged.Connection->Disconnect());
  // A failed close must leave the connection as it was, or there would be nothing left to close
  // again.
  EXPECT_TRUE(logged.Connection->Connected());
  {
    const std::lock_guard lock(device->mutex);
    device->closeFails = false;
  }
  EXPECT_TRUE(logged.Connection->Disconnect());
  EXPECT_FALSE(logged.Connection->Connected());
  // The failed attempt leaves no trace here; only the close that went raised OnDisconnect.
  EXPECT_EQ(logged.Log, (std::vector<std::string>{"OnConnect", "OnDisconnect"}));
  // Both attempts reached the device, so the second was a real close and not a mere change of
  // state.
  EXPECT_EQ(device->Get(&TFakeDeviceState::closeCalls), 2);
}

TEST(DeviceConnectionState, DestructionDisconnectsAsDisconnectDoes) {
  struct Case {
    const char* name;
    bool open;
    bool closeFails;
    // How often OnDisconnect is expected. A connection that was never opened raises it once, just
    // as Disconnect does with nothing open, while a failed close raises none.
    int onDisconnect;
  };
  const std::vector<Case> cases = {
      {"never opened", false, false, 1},
      {"open", true, false, 1},
      {"open, close fails", true, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TFakeBackend backend;
    const auto device = backend.Add("/dev/hidraw0");
    device->closeFails = c.closeFails;
    // Declared outside the block below, because the handler still counts while the connection is
    // being destroyed at its end.
    int onDisconnect = 0;
    {
      TwmDeviceConnection connection(backend);
      connection.OnDisconnect = [&](TObject&) { ++onDisconnect; };
      if (c.open) {
        ASSERT_TRUE(connection.Connect("/dev/hidraw0"));
      }
    }
    EXPECT_EQ(onDisconnect, c.onDisconnect);
    // A failed close is not tried again by the destructor: one call is made if a device was open,
    // none otherwise.
    EXPECT_EQ(device->Get(&TFakeDeviceState::closeCalls), c.open ? 1 : 0);
    // The device object does not outlive the connection either way.
    EXPECT_FALSE(device->Get(&TFakeDeviceState::alive));
  }
}

// A throwing OnDisconnect reaches whoever called Disconnect, after the close;
// the destructor has no caller to give it to, and lets it go.
TEST(DeviceConnectionState, AnOnDisconnectThatThrowsReachesDisconnectsCallerButNeverLeavesDestruction) {
  for (const bool byDestruction : {false, true}) {
    SCOPED_TRACE(byDestruction ? "destruction" : "Disconnect");
    TFakeBackend backend;
    const auto device = backend.Add("/dev/hidraw0");
    int onDisconnect = 0;
    auto connection = std::make_unique<TwmDeviceConnection>(backend);
    connection->OnDisconnect = [&](TObject&) {
      ++onDisconnect;
      // Thrown after counting, so the number of calls is known even though the handler never
      // returns normally.
      throw std::runtime_error("handler failed");
    };
    ASSERT_TRUE(connection->Connect("/dev/hidraw0"));
    if (byDestruction) {
      EXPECT_NO_THROW(connection.reset());
    } else {
      EXPECT_THROW(connection->Disconnect(), std::runtime_error);
      // The exception arrives when the device is already closed, so a caller that catches it finds
      // the connection in the closed state and needs no second Disconnect.
      EXPECT_FALSE(connection->Connected());
      // Destruction raises OnDisconnect even with nothing open. Without removing the handler here,
      // it would run a second time and the count below would be 2.
      connection->OnDisconnect = nullptr;
      connection.reset();
    }
    EXPECT_EQ(onDisconnect, 1);
    EXPECT_EQ(device->Get(&TFakeDeviceState::closeCalls), 1);
  }
}

// ---------------------------------------------------------------------------
// Reading

TEST(DeviceConnectionRead, WithNoDeviceOpenReturnsFalseWithoutTouchingAnyDevice) {
  TFakeBackend backend;
  const auto device = backend.Add("/dev/hidraw0");
  // Queued so that a read which wrongly reached the device would find a report and give true
  // instead of passing unnoticed as a timeout.
  device->Push(Report(Patterned(0x30)));
  TwmDeviceConnection connection(backend);
  std::unique_ptr<TwmReport> report;

  EXPECT_FALSE(connection.ReadReport(report));  // never opened
  ASSERT_TRUE(connection.Connect("/dev/hidraw0"));
  ASSERT_TRUE(connection.Disconnect());
  EXPECT_FALSE(connection.ReadReport(report));  // opened and closed
  EXPECT_EQ(report, nullptr);
  // Neither attempt was passed on to the device, before the first open or after the close.
  EXPECT_EQ(device->Get(&TFakeDeviceState::reads), 0);
  EXPECT_TRUE(backend.Violations().empty());
}

TEST(DeviceConnectionRead, EachOutcomeGivesItsResultAndReportClass) {
  struct Case {
    const char* name;
    TReadOutcome outcome;
    std::optional<std::type_index> type;  // nothing: the read gives false
  };
  // The rows fall into three groups: ids that have a class, reports that cannot be given one
  // (0x3E, 0x00 and a report without bytes), and reads whose status is not a success. In the last
  // group the bytes left in the buffer look like valid reports, so a connection that judged by the
  // bytes before the status would fail here.
  const std::vector<Case> cases = {
      {"0x33 buttons, acceleration, IR", Report(Patterned(0x33)), typeid(TwmInputReportButtonsAccelIR)},
      {"0x31 buttons, acceleration", Report(Patterned(0x31)), typeid(TwmInputReportButtonsAccel)},
      {"0x30 buttons", Report(Patterned(0x30)), typeid(TwmInputReportButtons)},
      {"0x20 status", Report(Patterned(0x20)), typeid(TwmInputReportStatus)},
      {"0x21 memory reply", Report(Patterned(0x21)), typeid(TwmInputReportReadMemory)},
      {"0x22 acknowledgement", Report(Patterned(0x22)), typeid(TwmInputReportAck)},
      {"0x3E has no class", Report(Patterned(0x3E)), std::nullopt},
      {"id 0x00", Report(Bytes(kReportSize, 0x00)), std::nullopt},
      {"a report of no bytes", Report({}), std::nullopt},
      {"timeout", Status(THidReadStatus::Timeout), std::nullopt},
      {"woken", Status(THidReadStatus::Interrupted), std::nullopt},
      {"failed read", Status(THidReadStatus::Error), std::nullopt},
      {"timeout with bytes in the buffer", Status(THidReadStatus::Timeout, Patterned(0x33)), std::nullopt},
      {"woken with bytes in the buffer", Status(THidReadStatus::Interrupted, Patterned(0x30)), std::nullopt},
      {"failed with bytes in the buffer", Status(THidReadStatus::Error, Patterned(0x20)), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TFakeBackend backend;
    const auto device = backend.Add("/dev/hidraw0");
    device->Push(c.outcome);
    TwmDeviceConnection connection(backend);
    ASSERT_TRUE(connection.Connect("/dev/hidraw0"));

    // A report left in the out argument from before is never handed back.
    std::unique_ptr<TwmReport> report = std::make_unique<TwmInputReportButtons>();
    const bool result = connection.ReadReport(report);

    EXPECT_EQ(result, c.type.has_value());
    if (c.type) {
      ASSERT_NE(report, nullptr);
      // typeid applied to a reference to the base class gives the class of the object behind it,
      // which is what the table names.
      const TwmReport& got = *report;
      EXPECT_EQ(std::type_index(typeid(got)), *c.type);
      // The reports with a class are 22 bytes long in this table, so what was queued and what
      // comes back can be compared without padding.
      EXPECT_EQ(ToBytes(*report), c.outcome.bytes);
    } else {
      EXPECT_EQ(report, nullptr);
    }
    // Whatever the read gave, the device stays open, and it was read once
    // with the connection's wait.
    EXPECT_TRUE(connection.Connected());
    EXPECT_EQ(device->Get(&TFakeDeviceState::reads), 1);
    // One entry of 100 ms: the default read wait is handed to the device as it is, and a report
    // without a class does not lead to a second read.
    EXPECT_EQ(device->Get(&TFakeDeviceState::readTimeouts), std::vector<std::chrono::milliseconds>{100ms});
  }
}

TEST_F(OpenConnectionRead, AShortReportIsFollowedByZerosNeverByAnEarlierReport) {
  device->Push(Report(Patterned(0x21)));                             // 22 bytes, none 0
  device->Push(Report({0x20, 0x00, 0x00, 0x10, 0x00, 0x00, 0xC0}));  // a status report at its own length
  device->Push(Report({0x30, 0x08}));
  std::unique_ptr<TwmReport> report;

  // Fills all 22 bytes with values other than zero, so that whatever a reused buffer kept would
  // show in the two shorter reports that follow.
  ASSERT_TRUE(connection.ReadReport(report));
  EXPECT_EQ(ToBytes(*report), Patterned(0x21));

  ASSERT_TRUE(connection.ReadReport(report));
  Bytes expected(kReportSize, 0x00);
  const Bytes status = {0x20, 0x00, 0x00, 0x10, 0x00, 0x00, 0xC0};
  std::copy(status.begin(), status.end(), expected.begin());
  // The status report has 7 bytes, so positions 7 to 21 must be zero. A buffer that was not
  // cleared would hold 0xA8 at position 7, left from the first report.
  EXPECT_EQ(ToBytes(*report), expected);
  const TwmReport& second = *report;
  EXPECT_EQ(typeid(second), typeid(TwmInputReportStatus));

  // Two bytes after seven: the 0x10 at position 3 and the 0xC0 at position 6 of the report before
  // must be gone as well.
  ASSERT_TRUE(connection.ReadReport(report));
  expected.assign(kReportSize, 0x00);
  expected[0] = 0x30;
  expected[1] = 0x08;
  EXPECT_EQ(ToBytes(*report), expected);
}

TEST_F(OpenConnectionRead, AReportLongerThanTwentyTwoBytesIsCutToThem) {
  device->Push(Report(Patterned(0x33, 30)));
  std::unique_ptr<TwmReport> report;
  ASSERT_TRUE(connection.ReadReport(report));
  const Bytes all = Patterned(0x33, 30);
  // Of the 30 bytes the first 22 are kept, ending in 0xB6, and the last 8 are dropped. A long
  // report is still a successful read.
  EXPECT_EQ(ToBytes(*report), Bytes(all.begin(), all.begin() + kReportSize));
}

// ---------------------------------------------------------------------------
// Writing

TEST(DeviceConnectionWrite, WithNoDeviceOpenReturnsFalseAndSendsNothing) {
  TFakeBackend backend;
  const auto device = backend.Add("/dev/hidraw0");
  TwmDeviceConnection connection(backend);
  TwmOutputReportLEDs leds;
  leds.SetLEDs(0x01);
  // Checked before the first open and again after a close, as these are two ways to have no
  // device.
  EXPECT_FALSE(connection.WriteReport(leds));
  ASSERT_TRUE(connection.Connect("/dev/hidraw0"));
  ASSERT_TRUE(connection.Disconnect());
  EXPECT_FALSE(connection.WriteReport(leds));
  EXPECT_TRUE(device->Get(&TFakeDeviceState::writes).empty());
  EXPECT_TRUE(backend.Violations().empty());
}

TEST_F(OpenConnectionWrite, SendsExactlyTheReportsTwentyTwoBytes) {
  TwmOutputReportLEDs leds;
  leds.SetLEDs(0x09);
  leds.SetRumble(true);
  TwmOutputReportWriteMemory memory;
  memory.SetAddress(0x04B00033);
  const std::array<std::uint8_t, 3> data{0x01, 0x02, 0x03};
  memory.SetData(data);
  ASSERT_TRUE(connection.WriteReport(leds));
  ASSERT_TRUE(connection.WriteReport(memory));

  const auto writes = device->Get(&TFakeDeviceState::writes);
  ASSERT_EQ(writes.size(), 2u);
  Bytes expectedLeds(kReportSize, 0x00);
  expectedLeds[0] = 0x11;
  // The LEDs sit in the high four bits and the rumble in the lowest one: 0x09 moves up to 0x90,
  // and the rumble makes it 0x91.
  expectedLeds[1] = 0x91;
  EXPECT_EQ(writes[0], expectedLeds);
  // Compares with the report's own bytes, so it checks that they are sent unchanged, not how a
  // memory write is laid out.
  EXPECT_EQ(writes[1], ToBytes(memory));
  EXPECT_EQ(writes[1].size(), kReportSize);
}

TEST_F(OpenConnectionWrite, AFailedWriteReturnsFalseAndLeavesTheDeviceOpen) {
  device->writeFails = true;
  EXPECT_FALSE(connection.WriteReport(TwmOutputReportStatus{}));
  EXPECT_TRUE(connection.Connected());
  {
    // The flag is changed under the mutex that guards the device's state, as in the tests where
    // another thread may be reading it.
    const std::lock_guard lock(device->mutex);
    device->writeFails = false;
  }
  EXPECT_TRUE(connection.WriteReport(TwmOutputReportStatus{}));
  // The connection must not close the device on its own after a failed write; the caller may
  // simply write again, as above.
  EXPECT_EQ(device->Get(&TFakeDeviceState::closeCalls), 0);
}

// ---------------------------------------------------------------------------
// The two threads

// A reader thread that calls ReadReport once and keeps what it gave.
class TOneRead {
 public:
  // The connection is held by reference and must outlive this object. The read starts at once, so
  // a test that needs it to be under way has to wait for the device to say so.
  explicit TOneRead(TwmDeviceConnection& connection)
      : FThread([this, &connection] {
          Result = connection.ReadReport(Report);
          Done.store(true);
        }) {}
  // Joins here too, so that leaving a test early never destroys a running thread, which would end
  // the program. A Join made before does no harm, as joinable is then false.
  ~TOneRead() { Join(); }
  void Join() {
    if (FThread.joinable()) FThread.join();
  }
  TOneRead(const TOneRead&) = delete;
  TOneRead& operator=(const TOneRead&) = delete;

  // Written by the thread without a lock: look at Report and Result only after Join. Done is
  // atomic and may be asked at any time.
  std::unique_ptr<TwmReport> Report;
  bool Result = false;
  std::atomic<bool> Done{false};

 private:
  // Declared last, because the thread starts in the constructor and uses the members above, which
  // must be built by then.
  std::thread FThread;
};

TEST_F(OpenConnectionThreads, AWriteDuringAPendingReadGoesThroughAtOnce) {
  // Keeps a read inside the device until a report is pushed or a wake-up ends it, instead of
  // letting it time out.
  device->holdReads = true;

  TOneRead read(connection);
  // Without this wait the write could come before the read had begun, and the test would show
  // nothing about the two together.
  ASSERT_TRUE(device->WaitUntil([&] { return device->readsInFlight == 1; }));
  bool written = false;
  {
    // The block limits the watchdog to the write. If the write waited for the read it would hang,
    // since the report that ends the read is pushed only afterwards.
    TWatchdog watchdog("WriteReport during a pending read");
    TwmOutputReportLEDs leds;
    leds.SetLEDs(0x01);
    written = connection.WriteReport(leds);
  }
  EXPECT_TRUE(written);
  EXPECT_FALSE(read.Done.load());
  device->Push(Report(Patterned(0x30)));
  read.Join();

  EXPECT_TRUE(read.Result);
  // The write stands between the start and the end of the read, which proves that it was not put
  // off until the read was over.
  EXPECT_EQ(device->Get(&TFakeDeviceState::events), (std::vector<std::string>{"read", "write", "read end"}));
  EXPECT_EQ(device->Get(&TFakeDeviceState::writes).size(), 1u);
}

TEST(DeviceConnectionThreads, DisconnectDuringAReadClosesOnlyAfterTheReadHasEnded) {
  struct Case {
    const char* name;
    // Both ways must end in the same order: the read first, then the close. A wake-up may shorten
    // the wait for the read but does not replace it.
    bool honourWake;  // false: the read ends only when its report comes
  };
  const std::vector<Case> cases = {
      {"the read is woken", true},
      {"the read ignores the wake and runs to its end", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TFakeBackend backend;
    const auto device = backend.Add("/dev/hidraw0");
    device->holdReads = true;
    device->honourWake = c.honourWake;
    int onDisconnect = 0;
    TwmDeviceConnection connection(backend);
    connection.OnDisconnect = [&](TObject&) { ++onDisconnect; };
    ASSERT_TRUE(connection.Connect("/dev/hidraw0"));

    TOneRead read(connection);
    ASSERT_TRUE(device->WaitUntil([&] { return device->readsInFlight == 1; }));
    // For a read that will not be woken, the report comes a little later,
    // while Disconnect is (or should be) waiting.
    std::thread late([&] {
      if (c.honourWake) return;
      device->WaitUntil([&] { return device->wakes > 0; });
      std::this_thread::sleep_for(20ms);
      device->Push(Report(Patterned(0x30)));
    });
    bool disconnected = false;
    {
      TWatchdog watchdog("Disconnect during a read");
      disconnected = connection.Disconnect();
    }
    late.join();
    read.Join();

    EXPECT_TRUE(disconnected);
    EXPECT_EQ(onDisconnect, 1);
    EXPECT_FALSE(connection.Connected());
    const auto events = device->Get(&TFakeDeviceState::events);
    const auto readEnd = std::find(events.begin(), events.end(), "read end");
    const auto close = std::find(events.begin(), events.end(), "close");
    // Both events must exist before their positions are compared: a missing one gives end(), and
    // the order would then mean nothing.
    ASSERT_NE(readEnd, events.end());
    ASSERT_NE(close, events.end());
    EXPECT_LT(readEnd - events.begin(), close - events.begin());
    EXPECT_TRUE(backend.Violations().empty()) << ::testing::PrintToString(backend.Violations());

    // A read after the close touches no device.
    std::unique_ptr<TwmReport> report;
    EXPECT_FALSE(connection.ReadReport(report));
    // Still the one read of the thread above; the attempt after the close has not been counted by
    // the device.
    EXPECT_EQ(device->Get(&TFakeDeviceState::reads), 1);
  }
}

TEST_F(OpenConnectionThreads, AWokenReadGivesFalseAndTheReportStaysForTheNextRead) {
  device->holdReads = true;
  device->closeFails = true;  // the device stays open after the attempt

  TOneRead read(connection);
  ASSERT_TRUE(device->WaitUntil([&] { return device->readsInFlight == 1; }));
  // Disconnect first wakes and awaits the read, then tries to close. Because that fails, the read
  // has ended while the connection stays open.
  EXPECT_FALSE(connection.Disconnect());
  read.Join();
  EXPECT_FALSE(read.Result);
  EXPECT_EQ(read.Report, nullptr);

  // Still open: the next read reads.
  device->Push(Report(Patterned(0x31)));
  std::unique_ptr<TwmReport> report;
  // Reads are still held, but the report pushed above ends this one. A wake-up left over from the
  // failed Disconnect would make it false.
  EXPECT_TRUE(connection.ReadReport(report));
  EXPECT_TRUE(backend.Violations().empty());
}

TEST(DeviceConnectionThreads, ReadsNeverMeetAClosedDeviceWhileTheMainThreadReconnects) {
  // The reader reads as fast as it can while the main thread connects,
  // disconnects and writes; every device checks that no read runs during
  // or after its close (the thread sanitizer checks the rest).
  constexpr int kRounds = 300;
  TFakeBackend backend;
  const auto first = backend.Add("/dev/hidraw0");
  const auto second = backend.Add("/dev/hidraw1");
  TwmDeviceConnection connection(backend);

  std::atomic<bool> stop{false};
  std::atomic<int> delivered{0};
  std::thread reader([&] {
    std::unique_ptr<TwmReport> report;
    while (!stop.load()) {
      // The device may go away between the two calls. ReadReport has to notice that by itself and
      // give false; the check before it only saves useless calls.
      if (connection.Connected() && connection.ReadReport(report)) ++delivered;
      std::this_thread::yield();
    }
  });
  for (int round = 0; round < kRounds; ++round) {
    // Even rounds use the first device and odd rounds the second, so a Connect in the next round
    // always goes to another device than the one just used.
    const auto& device = round % 2 == 0 ? first : second;
    // Queued before Connect, so that the reader's first read on the device already finds its
    // report.
    device->Push(Report(Patterned(0x30)));
    // Taken before Connect, because the reader may get its first read in before the main thread
    // runs on.
    const int readsBefore = device->Get(&TFakeDeviceState::reads);
    ASSERT_TRUE(connection.Connect(round % 2 == 0 ? "/dev/hidraw0" : "/dev/hidraw1"));
    // Let the reader get going on this device before it goes away again.
    ASSERT_TRUE(device->WaitUntil([&] { return device->reads > readsBefore; }));
    EXPECT_TRUE(connection.WriteReport(TwmOutputReportStatus{}));
    // True in 100 of the 300 rounds. In the others the device stays open and the next Connect has
    // to close it, so both ways of closing run against the reader.
    if (round % 3 == 0) {
      ASSERT_TRUE(connection.Disconnect());
    }
  }
  // The last round is 299, which is not a multiple of 3, so its device is still open here.
  ASSERT_TRUE(connection.Disconnect());
  stop.store(true);
  reader.join();

  EXPECT_TRUE(backend.Violations().empty()) << ::testing::PrintToString(backend.Violations());
  // The first read on each device found the report waiting for it.
  EXPECT_EQ(delivered.load(), kRounds);
}

// ---------------------------------------------------------------------------
// The cause of a failure

TEST(DeviceConnectionErrors, EachFailureInTheDeviceLayerLeavesItsCauseAndNothingElseChangesIt) {
  TFakeBackend backend;
  const auto device = backend.Add("/dev/hidraw0");
  backend.Add("/dev/locked", kWiimoteVendorId, kWiimoteProductId, /*openable=*/false);
  TwmDeviceConnection connection(backend);
  // Takes a pointer to the flag's member, so one helper can switch the three failure flags used
  // below, under the device's lock.
  const auto set = [&](bool TFakeDeviceState::*flag, bool value) {
    const std::lock_guard lock(device->mutex);
    (*device).*flag = value;
  };
  std::unique_ptr<TwmReport> report;

  struct Step {
    const char* what;
    std::function<bool()> call;
    bool result;
    THidError lastError;
  };
  // The steps run in order on one connection, and what LastError holds is carried from step to
  // step. Only a failure in the device layer replaces it. A success, a timeout or a call with no
  // device open leaves it alone: kMissingCause, for one, is still there after the open that
  // succeeds and goes only when a write fails.
  const std::vector<Step> steps = {
      {"a write with no device open", [&] { return connection.WriteReport(TwmOutputReportStatus{}); }, false, {}},
      {"a read with no device open", [&] { return connection.ReadReport(report); }, false, {}},
      {"an open the system refuses", [&] { return connection.Connect("/dev/locked"); }, false, kOpenCause},
      {"an open of a path that is not there", [&] { return connection.Connect("/dev/absent"); }, false, kMissingCause},
      {"an open that succeeds", [&] { return connection.Connect("/dev/hidraw0"); }, true, kMissingCause},
      {"a failed write",
       [&] {
         set(&TFakeDeviceState::writeFails, true);
         return connection.WriteReport(TwmOutputReportStatus{});
       },
       false, kWriteCause},
      {"a write that goes",
       [&] {
         set(&TFakeDeviceState::writeFails, false);
         return connection.WriteReport(TwmOutputReportStatus{});
       },
       true, kWriteCause},
      {"a failed read",
       [&] {
         // Queues a single failure. The step after this one finds the queue empty and therefore
         // times out, which must not touch the cause.
         device->Push(Status(THidReadStatus::Error));
         return connection.ReadReport(report);
       },
       false, kReadCause},
      {"a read that times out", [&] { return connection.ReadReport(report); }, false, kReadCause},
      {"a close that fails",
       [&] {
         set(&TFakeDeviceState::closeFails, true);
         return connection.Disconnect();
       },
       false, kCloseCause},
      {"a failed write after it",
       [&] {
         set(&TFakeDeviceState::writeFails, true);
         // Puts another cause in place between two failing closes, so that the kCloseCause
         // expected of the next step must have been set anew.
         return connection.WriteReport(TwmOutputReportStatus{});
       },
       false, kWriteCause},
      {"a Connect whose close fails", [&] { return connection.Connect("/dev/hidraw0"); }, false, kCloseCause},
      {"a close that goes",
       [&] {
         set(&TFakeDeviceState::closeFails, false);
         // The flag for failing writes is still on, but only the close is tried here, and its
         // success leaves the old cause standing.
         return connection.Disconnect();
       },
       true, kCloseCause},
  };
  // A new connection has no cause yet: it equals a default THidError.
  EXPECT_EQ(connection.LastError(), THidError{});
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    EXPECT_EQ(step.call(), step.result);
    // Copied once, so that the code and the message checked below belong to the same answer.
    const THidError last = connection.LastError();
    EXPECT_EQ(last.code, step.lastError.code);
    EXPECT_EQ(last.message, step.lastError.message);
  }
}

TEST_F(OpenConnectionNotWaiting, CausesFromBothThreadsAreKeptWithoutARace) {
  // The reader's reads fail while the main thread's writes fail; whoever asks
  // meanwhile gets one whole cause or the other (the thread sanitizer watches
  // the rest).
  constexpr int kRounds = 500;
  device->writeFails = true;
  // One failure for each read, so that none of the 500 runs into a timeout. The read wait of this
  // fixture is 0; with the default of 100 ms the failed reads alone would take 50 seconds.
  for (int i = 0; i < kRounds; ++i) device->Push(Status(THidReadStatus::Error));

  std::thread reader([&] {
    std::unique_ptr<TwmReport> report;
    for (int i = 0; i < kRounds; ++i) connection.ReadReport(report);
  });
  int whole = 0;
  for (int i = 0; i < kRounds; ++i) {
    EXPECT_FALSE(connection.WriteReport(TwmOutputReportStatus{}));
    const THidError last = connection.LastError();
    // Counts the answers in which the code and the message belong together. A cause read while
    // half replaced would equal neither constant. The write just above has failed, so there is
    // always a cause to find, even in the first round.
    whole += last == kWriteCause || last == kReadCause ? 1 : 0;
  }
  reader.join();
  EXPECT_EQ(whole, kRounds);
  EXPECT_EQ(connection.LastError(), kReadCause) << "the last read failed after the last write";
}

// ---------------------------------------------------------------------------
// A device that fails every read at once (a remote that vanished)

TEST_F(OpenConnectionVanished, AFailedReadTakesTheWholeReadWait) {
  // Three times in a row, as the wait must be made anew after each failure and not only after the
  // first.
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    device->Push(Status(THidReadStatus::Error));
    std::unique_ptr<TwmReport> report;
    const auto start = std::chrono::steady_clock::now();
    // The scripted device fails at once, so the time measured here is spent by the connection. A
    // reader loop on a lost device is slowed down by this instead of running at full speed.
    EXPECT_FALSE(connection.ReadReport(report));
    // A lower bound only: the reader does not spin.
    EXPECT_GE(std::chrono::steady_clock::now() - start, TwmDeviceConnection::kReadWait);
  }
  // The device was asked once per ReadReport: a failed read is waited out, not tried again.
  EXPECT_EQ(device->Get(&TFakeDeviceState::readTimeouts), std::vector<std::chrono::milliseconds>(3, 100ms));
}

TEST(DeviceConnectionVanished, DisconnectEndsTheWaitOfAFailedReadAtOnce) {
  // With a read wait of an hour, the read can only end early by Disconnect's
  // wake-up; the watchdogs end the run if it does not.
  constexpr auto kHour = std::chrono::milliseconds(std::chrono::hours(1));
  // Connect to another device closes the current one first, so it must end the waiting read just
  // as Disconnect does.
  for (const bool viaConnect : {false, true}) {
    SCOPED_TRACE(viaConnect ? "Connect to another device" : "Disconnect");
    TFakeBackend backend;
    const auto device = backend.Add("/dev/hidraw0");
    backend.Add("/dev/hidraw1");
    TwmDeviceConnection connection(backend, kHour);
    ASSERT_TRUE(connection.Connect("/dev/hidraw0"));
    device->Push(Status(THidReadStatus::Error));

    TWatchdog watchdog("a failed read waiting for Disconnect");
    TOneRead read(connection);
    // One read begun and none in flight: the device has already failed it, and what ReadReport is
    // still doing is the wait that follows.
    ASSERT_TRUE(device->WaitUntil([&] { return device->reads == 1 && device->readsInFlight == 0; }));
    // Gives a read that does not wait the time to return, so that the check of Done below can
    // catch it.
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(read.Done.load()) << "the failed read gave up its wait";

    EXPECT_TRUE(viaConnect ? connection.Connect("/dev/hidraw1") : connection.Disconnect());
    read.Join();
    EXPECT_FALSE(read.Result);
    EXPECT_EQ(read.Report, nullptr);
    // Neither the wake-up nor the successful close or open replaces the cause of the failed read.
    EXPECT_EQ(connection.LastError(), kReadCause);
    // The wait given to the constructor is also the timeout handed to the device. One entry shows
    // that the first device was not read again after the wake-up.
    EXPECT_EQ(device->Get(&TFakeDeviceState::readTimeouts), std::vector<std::chrono::milliseconds>{kHour});
    EXPECT_TRUE(backend.Violations().empty());
  }
}

TEST_F(OpenConnectionWaitingAnHour, AWakeBeforeTheFailureEndsTheReadAtOnce) {
  // Disconnect's wake-up came while the read was still in the device: the
  // failure that follows does not wait either.
  device->holdReads = true;
  // The wake-up alone does not end the read in the device, so it is the pushed failure that ends
  // it, with the wake-up already behind it.
  device->honourWake = false;
  device->closeFails = true;  // the device stays open after the attempt

  TWatchdog watchdog("a failed read after a wake-up");
  TOneRead read(connection);
  ASSERT_TRUE(device->WaitUntil([&] { return device->readsInFlight == 1; }));
  // Waits for the recorded wake-up before pushing the failure, which fixes the order this test is
  // about. It needs its own thread, since the main one is inside Disconnect, waiting for the read.
  std::thread late([&] {
    device->WaitUntil([&] { return device->wakes > 0; });
    device->Push(Status(THidReadStatus::Error));
  });
  // Returns only once the read has ended. Had the connection forgotten the earlier wake-up, the
  // failed read would now wait its hour, and the watchdog would end the run.
  EXPECT_FALSE(connection.Disconnect());
  late.join();
  read.Join();
  EXPECT_FALSE(read.Result);
  EXPECT_TRUE(backend.Violations().empty());
}

TEST(DeviceConnectionThreads, WaitForDeviceSleepsUntilADeviceOpensOrTheWaitIsEnded) {
  struct Case {
    const char* name;
    // What should end the wait; it runs on the main thread while the other one sleeps in
    // WaitForDevice.
    std::function<void(TwmDeviceConnection&, std::atomic<bool>&)> end;
    bool connectedAfter;
  };
  const std::vector<Case> cases = {
      {"Connect opens a device", [](TwmDeviceConnection& c, std::atomic<bool>&) { c.Connect("/dev/hidraw0"); }, true},
      {"the stop flag is set and the waits ended",
       [](TwmDeviceConnection& c, std::atomic<bool>& stop) {
         // The flag has to be set before EndWaits. A waiter woken first could still find the flag
         // clear and no device open, and go back to sleep.
         stop.store(true);
         c.EndWaits();
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TFakeBackend backend;
    backend.Add("/dev/hidraw0");
    TwmDeviceConnection connection(backend);
    std::atomic<bool> stop{false};
    std::atomic<bool> returned{false};
    std::thread waiter([&] {
      connection.WaitForDevice(stop);
      returned.store(true);
    });
    // Nothing has happened yet: the waiter still sleeps, ending no pause.
    std::this_thread::sleep_for(20ms);
    // Shows that the wait does not end by itself. A waiter that has not started yet passes this
    // check too, and must then return all the same once the end has come.
    EXPECT_FALSE(returned.load());
    {
      TWatchdog watchdog("WaitForDevice after its end");
      c.end(connection, stop);
      // Under the watchdog, because a waiter that missed its signal would keep this join waiting
      // for good.
      waiter.join();
    }
    EXPECT_TRUE(returned.load());
    EXPECT_EQ(connection.Connected(), c.connectedAfter);
  }
}

TEST(DeviceConnectionThreads, WaitForDeviceReturnsAtOnceWhenAlreadyOpenOrStopped) {
  TFakeBackend backend;
  backend.Add("/dev/hidraw0");
  TwmDeviceConnection connection(backend);
  // Set from the start while no device is open, so here the flag alone has to end the wait.
  std::atomic<bool> stop{true};
  {
    TWatchdog watchdog("WaitForDevice with the stop flag set");
    connection.WaitForDevice(stop);
  }
  ASSERT_TRUE(connection.Connect("/dev/hidraw0"));
  // Cleared again, so that in the second half only the open device can be the reason for
  // returning.
  stop.store(false);
  {
    TWatchdog watchdog("WaitForDevice with a device open");
    connection.WaitForDevice(stop);
  }
}

}  // namespace
}  // namespace wm
