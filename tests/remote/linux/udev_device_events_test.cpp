#include "remote/linux/udev_device_events.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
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
      {"add", "/dev/hidraw2", TChange::Added},
      {"remove", "/dev/hidraw2", TChange::Removed},
      {"change", "/dev/hidraw2", TChange::Changed},
      {"bind", "/dev/hidraw2", std::nullopt},
      {"unbind", "/dev/hidraw2", std::nullopt},
      {"move", "/dev/hidraw2", std::nullopt},
      {"", "/dev/hidraw2", std::nullopt},
      {"add", "", std::nullopt},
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
