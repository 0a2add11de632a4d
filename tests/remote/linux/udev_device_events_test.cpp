#include <kyrrowen/remote/linux/udev_device_events.h>

#include <gtest/gtest.h>

#include <libudev.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <optional>
#include <string>

#include "tests/support/watchdog.h"

namespace wm {
namespace {

namespace fs = std::filesystem;
using TChange = THidDeviceChange;

TEST(UdevNotice, TellsWhatAnEventMeansForAListing) {
  struct TCase {
    const char* Action;
    const char* Node;
    std::optional<TChange> Expected;
  };
  const TCase cases[] = {
      {"add", "/dev/hidraw2", TChange::Added},      {"remove", "/dev/hidraw2", TChange::Removed},
      {"change", "/dev/hidraw2", TChange::Changed}, {"bind", "/dev/hidraw2", std::nullopt},
      {"unbind", "/dev/hidraw2", std::nullopt},     {"move", "/dev/hidraw2", std::nullopt},
      {"", "/dev/hidraw2", std::nullopt},           {"add", "", std::nullopt},
      {"ADD", "/dev/hidraw2", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "action '" << c.Action << "', node '" << c.Node << "'");
    const auto notice = UdevNotice(c.Action, c.Node);
    ASSERT_EQ(notice.has_value(), c.Expected.has_value());
    if (!notice) continue;
    EXPECT_EQ(notice->Change, *c.Expected);
    EXPECT_EQ(notice->Path, c.Node);
  }
}

// A device as udev's monitor hands one over, made from the process's
// environment; DEVNAME only when `node` is given. libudev makes one such
// device a process: each is made in a child of its own.
class TEventDevice {
 public:
  explicit TEventDevice(const char* node) {
    ::setenv("ACTION", "add", 1);
    ::setenv("SEQNUM", "1", 1);
    ::setenv("DEVPATH", "/devices/virtual/hidraw/hidraw2", 1);
    ::setenv("SUBSYSTEM", "hidraw", 1);
    if (node != nullptr) ::setenv("DEVNAME", node, 1);
    FUdev = udev_new();
    FDevice = FUdev == nullptr ? nullptr : udev_device_new_from_environment(FUdev);
  }
  ~TEventDevice() {
    if (FDevice != nullptr) udev_device_unref(FDevice);
    if (FUdev != nullptr) udev_unref(FUdev);
  }
  TEventDevice(const TEventDevice&) = delete;
  TEventDevice& operator=(const TEventDevice&) = delete;
  udev_device* Get() const { return FDevice; }

 private:
  udev* FUdev = nullptr;
  udev_device* FDevice = nullptr;
};

// In a child: exits with 0 when the notice of a device with `node` is an
// Added of `expected` (or nothing when `expected` is empty), with 1 when it
// is another, with 2 when the device could not be made; a crash shows as
// itself.
[[noreturn]] void CheckNotice(const char* node, const std::optional<std::string>& expected) {
  const TEventDevice device(node);
  if (device.Get() == nullptr) std::_Exit(2);
  const auto notice = UdevDeviceNotice(*device.Get());
  const bool right = notice.has_value() == expected.has_value() &&
                     (!notice || (notice->Change == TChange::Added && notice->Path == *expected));
  if (!right) std::cerr << "notice: " << (notice ? notice->Path : std::string("none")) << '\n';
  std::_Exit(right ? 0 : 1);
}

// libudev asserts, and so aborts the process, when asked for a node with a
// part over 255 bytes: such a notice is dropped before it is asked.
TEST(UdevDeviceNotice, DropsANodeLibudevCannotTakeInsteadOfAborting) {
  const std::string longest(255, 'a');
  const std::string tooLong(256, 'a');
  struct TCase {
    std::optional<std::string> Node;
    std::optional<std::string> Expected;
  };
  const TCase cases[] = {
      {"/dev/hidraw2", "/dev/hidraw2"},
      {"/dev/" + longest, "/dev/" + longest},
      {"/dev/" + tooLong, std::nullopt},
      {"/dev/" + tooLong + "/hidraw2", std::nullopt},
      {"/dev/input/" + std::string(300, 'b'), std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "a node of " << (c.Node ? c.Node->size() : 0) << " bytes");
    EXPECT_EXIT(CheckNotice(c.Node ? c.Node->c_str() : nullptr, c.Expected), testing::ExitedWithCode(0), "");
  }
}

// A udev run-time folder of the test's own, with or without the control
// socket's name in it.
class UdevDeviceEvents : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kyrrowen-udev-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    FRuntime = pattern;
  }
  void TearDown() override { fs::remove_all(FRuntime); }
  void MakeControl() const { std::ofstream(FRuntime / "control").put('\n'); }

  fs::path FRuntime;
};

TEST_F(UdevDeviceEvents, WithoutUdevFailsAtOnceEveryTimeAndSaysWhy) {
  wmtest::TWatchdog watchdog("a wait without udev");
  TUdevDeviceEvents events(FRuntime);
  for (int i = 0; i < 2; ++i) {
    const THidDeviceWait wait = events.WaitNext();
    EXPECT_EQ(wait.Status, THidDeviceWaitStatus::Failed) << "call " << i;
    EXPECT_NE(wait.Failure.find("udev is not running"), std::string::npos) << wait.Failure;
    EXPECT_NE(wait.Failure.find((FRuntime / "control").string()), std::string::npos) << wait.Failure;
  }
}

TEST_F(UdevDeviceEvents, AnInterruptEndsTheWaitBeforeOrDuringIt) {
  MakeControl();
  wmtest::TWatchdog watchdog("an interrupted wait");
  TUdevDeviceEvents events(FRuntime);

  events.Interrupt();
  const THidDeviceWait first = events.WaitNext();
  if (first.Status == THidDeviceWaitStatus::Failed && first.Failure.starts_with("cannot open a udev monitor")) {
    GTEST_SKIP() << "this machine gives no udev monitor: " << first.Failure;
  }
  EXPECT_EQ(first.Status, THidDeviceWaitStatus::Interrupted) << "interrupted before the wait: " << first.Failure;

  auto waiting = std::async(std::launch::async, [&] { return events.WaitNext(); });
  events.Interrupt();
  EXPECT_EQ(waiting.get().Status, THidDeviceWaitStatus::Interrupted) << "interrupted during the wait";
}

}  // namespace
}  // namespace wm
