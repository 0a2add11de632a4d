// The Windows device notices without a device coming or going: what each
// WM_DEVICECHANGE gives, and the source's waits. Arrivals and removals on a
// real kernel are tried in the test machine.
#include <kyrrowen/remote/windows/win32_device_events.h>

#include <dbt.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <future>
#include <string>
#include <vector>

#include <kyrrowen/remote/hid_device_watcher.h>
#include <kyrrowen/remote/main_thread_queue.h>
#include "tests/support/pump.h"
#include "tests/support/watchdog.h"

namespace {

using namespace std::chrono_literals;

// Upper case on purpose: the expected form below is the same path in lower case and narrow
// characters, so a conversion that left the case alone would fail.
constexpr wchar_t kRemotePath[] = L"\\\\?\\HID#VID_057E&PID_0306#8&2F3A&0&0000#{4D1E55B2-F16F-11CF-88CB-001111000030}";
constexpr char kRemoteForm[] = "\\\\?\\hid#vid_057e&pid_0306#8&2f3a&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";

// A notice's record as the system sends it: a header, then the path.
std::vector<std::byte> InterfaceRecord(DWORD deviceType, const std::wstring& name) {
  constexpr std::size_t kNameAt = offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name);
  // Room for the path and its terminator, counted from where the name starts and not from the
  // struct's size, which already holds one character and padding.
  std::vector<std::byte> record(kNameAt + (name.size() + 1) * sizeof(wchar_t));
  DEV_BROADCAST_DEVICEINTERFACE_W header{};
  header.dbcc_size = static_cast<DWORD>(record.size());
  header.dbcc_devicetype = deviceType;
  // Only the part before the name is copied. With an empty name the record is 28 + 2 = 30 bytes
  // while the struct is padded to 32, so copying it whole would write past the end.
  std::memcpy(record.data(), &header, kNameAt);
  std::memcpy(record.data() + kNameAt, name.c_str(), (name.size() + 1) * sizeof(wchar_t));
  return record;
}

// The result is a bare address into the vector, so the record must outlive its use and must not be
// resized meanwhile.
LPARAM Of(std::vector<std::byte>& record) { return reinterpret_cast<LPARAM>(record.data()); }

TEST(DeviceChangeNotice, ArrivalAndRemovalOfAnInterfaceNameItsPathInTheListingsForm) {
  auto record = InterfaceRecord(DBT_DEVTYP_DEVICEINTERFACE, kRemotePath);
  struct TCase {
    WPARAM Event;
    wm::THidDeviceChange Change;
  };
  for (const TCase c : {TCase{DBT_DEVICEARRIVAL, wm::THidDeviceChange::Added},
                        TCase{DBT_DEVICEREMOVECOMPLETE, wm::THidDeviceChange::Removed}}) {
    SCOPED_TRACE(c.Event);
    const auto notice = wm::DeviceChangeNotice(c.Event, Of(record));
    ASSERT_TRUE(notice.has_value());
    EXPECT_EQ(notice->Change, c.Change);
    EXPECT_EQ(notice->Path, kRemoteForm);
  }
}

TEST(DeviceChangeNotice, OtherEventsAndOtherDevicesGiveNone) {
  auto anInterface = InterfaceRecord(DBT_DEVTYP_DEVICEINTERFACE, kRemotePath);
  auto aVolume = InterfaceRecord(DBT_DEVTYP_VOLUME, L"");
  auto noName = InterfaceRecord(DBT_DEVTYP_DEVICEINTERFACE, L"");
  auto header = InterfaceRecord(DBT_DEVTYP_DEVICEINTERFACE, L"");
  // Both structs start with their size, so this makes the record claim 12 bytes, the bare header,
  // though its buffer still holds 30.
  reinterpret_cast<DEV_BROADCAST_HDR*>(header.data())->dbch_size = sizeof(DEV_BROADCAST_HDR);
  struct TCase {
    const char* What;
    WPARAM Event;
    LPARAM Data;
  };
  const TCase cases[] = {
      {"the devices changed, without a record", DBT_DEVNODES_CHANGED, 0},
      {"a removal is asked for, not done", DBT_DEVICEQUERYREMOVE, Of(anInterface)},
      {"a removal pending", DBT_DEVICEREMOVEPENDING, Of(anInterface)},
      {"an arrival without a record", DBT_DEVICEARRIVAL, 0},
      {"a volume", DBT_DEVICEARRIVAL, Of(aVolume)},
      {"an interface without a path", DBT_DEVICEARRIVAL, Of(noName)},
      {"a header alone", DBT_DEVICEREMOVECOMPLETE, Of(header)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_FALSE(wm::DeviceChangeNotice(c.Event, c.Data).has_value());
  }
}

TEST(Win32DeviceEvents, AnInterruptEndsOneWaitNowOrTheNext) {
  const wmtest::TWatchdog watchdog("the source's waits");
  wm::TWin32DeviceEvents source;
  // The first wait hands back Missed, and it is taken here so that the waits below have only
  // interrupts to report.
  const wm::THidDeviceWait registered = source.WaitNext();
  ASSERT_EQ(registered.Status, wm::THidDeviceWaitStatus::Notice) << registered.Failure;
  EXPECT_EQ(registered.Notice.Change, wm::THidDeviceChange::Missed);

  // No wait is running yet, so the interrupt has to be kept for the next one.
  source.Interrupt();
  EXPECT_EQ(source.WaitNext().Status, wm::THidDeviceWaitStatus::Interrupted);

  // The async policy forces a thread. A deferred call would make wait_for return deferred, not
  // timeout.
  auto waiting = std::async(std::launch::async, [&source] { return source.WaitNext().Status; });
  // Running on for 100 ms also shows that the first interrupt was used up by one wait. This is an
  // EXPECT so that a failure still reaches the Interrupt below.
  EXPECT_EQ(waiting.wait_for(100ms), std::future_status::timeout) << "a wait ended with no interrupt and no notice";
  source.Interrupt();
  EXPECT_EQ(waiting.get(), wm::THidDeviceWaitStatus::Interrupted);
}

TEST(Win32DeviceEvents, TheSystemsSourceRegistersThenAsksForAListing) {
  const wmtest::TWatchdog watchdog("the watcher on the system's source");
  wm::TwmMainThreadQueue queue;
  std::vector<wm::THidDeviceNotice> seen;
  // The watcher is declared after the queue and the list its callback fills, so it is destroyed
  // before them.
  const wm::THidDeviceWatcher watcher(queue, [&](const wm::THidDeviceNotice& notice) { seen.push_back(notice); });
  // A source that could not register hands on Stopped instead.
  ASSERT_TRUE(wmtest::PumpUntil(queue, [&] { return !seen.empty(); })) << "no notice at all";
  // Only the first notice is checked, since real devices may add others after it.
  EXPECT_EQ(seen.front().Change, wm::THidDeviceChange::Missed) << watcher.Failure();
  EXPECT_EQ(watcher.Failure(), "");
}

}  // namespace
