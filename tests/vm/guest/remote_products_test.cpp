// Both products of the Wii Remote, the original (0x0306) and the Wii Remote
// Plus (0x0330), on a real kernel with a udev daemon and the project's udev
// rule: each is listed under its own product id alone, takes the Connect
// sequence, answers, and has its node tagged for the seat. Runs inside the
// test machine, under with_udevd.sh with the rule.
#include <gtest/gtest.h>
#include <libudev.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <kyrrowen/remote/hid_backend.h>
#include <kyrrowen/remote/main_thread_queue.h>
#include <kyrrowen/remote/wiimote.h>
#include <kyrrowen/remote/wm_device_ids.h>
#include "tests/support/known_reports.h"
#include "tests/support/pump.h"
#include "tests/vm/guest/declared_length.h"
#include "tests/vm/guest/virtual_remote_process.h"

namespace {

using namespace std::chrono_literals;
using TSteady = std::chrono::steady_clock;
using vmtest::TVirtualRemoteProcess;

struct TUdevRelease {
  void operator()(udev* u) const { udev_unref(u); }
  void operator()(udev_device* d) const { udev_device_unref(d); }
};

// Whether udev, once it has handled the node, tagged it `tag`; nothing when
// udev has not handled it within the guard.
std::optional<bool> UdevTagged(const std::string& node, const char* tag) {
  const std::unique_ptr<udev, TUdevRelease> context(udev_new());
  if (!context) return std::nullopt;
  const std::string name = std::filesystem::path(node).filename().string();
  const auto deadline = TSteady::now() + wmtest::kGuard;
  while (TSteady::now() < deadline) {
    const std::unique_ptr<udev_device, TUdevRelease> device(
        udev_device_new_from_subsystem_sysname(context.get(), "hidraw", name.c_str()));
    if (device && udev_device_get_is_initialized(device.get()) > 0) {
      return udev_device_has_tag(device.get(), tag) > 0;
    }
    std::this_thread::sleep_for(10ms);
  }
  return std::nullopt;
}

TEST(RemoteProducts, EachIsListedConnectedAnsweredAndTaggedForTheSeat) {
  struct TCase {
    std::uint16_t Product;
    std::uint16_t Other;
  };
  const TCase cases[] = {{wm::kWiimoteProductId, wm::kWiimotePlusProductId},
                         {wm::kWiimotePlusProductId, wm::kWiimoteProductId}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "product 0x" << std::hex << c.Product);
    TVirtualRemoteProcess remote(vmtest::TVirtualRemoteOptions().WithProduct(c.Product).WithBattery(0x42));
    wm::THidBackend& backend = wm::SystemHidBackend();
    std::vector<wm::THidSkippedDevice> skipped;
    EXPECT_EQ(backend.ListDevices(wm::kWiimoteVendorId, {&c.Product, 1}, skipped),
              std::vector<std::string>{remote.Node()});
    EXPECT_TRUE(backend.ListDevices(wm::kWiimoteVendorId, {&c.Other, 1}, skipped).empty());
    EXPECT_EQ(backend.ListDevices(wm::kWiimoteVendorId, wm::kWiimoteProductIds, skipped),
              std::vector<std::string>{remote.Node()});
    EXPECT_TRUE(skipped.empty());

    wm::TwmMainThreadQueue queue;
    wm::TWiimote wiimote(queue);
    int statuses = 0;
    wiimote.OnStatus = [&](wm::TObject&) { ++statuses; };
    ASSERT_TRUE(wiimote.Connect(remote.Node()));
    const auto& sequence = wmtest::ConnectSequence();
    ASSERT_TRUE(remote.WaitForOutputs(sequence.size(), wmtest::kGuard));
    const auto outputs = remote.Outputs();
    for (std::size_t i = 0; i < sequence.size(); ++i) {
      EXPECT_EQ(outputs.at(i), vmtest::AsDeclared(sequence[i])) << "output report " << i;
    }
    wiimote.RequestStatus();
    ASSERT_TRUE(wmtest::PumpUntil(queue, [&] { return statuses > 0; })) << "no status reply";
    EXPECT_EQ(wiimote.Battery(), 0x42);
    EXPECT_TRUE(wiimote.Disconnect());

    EXPECT_EQ(UdevTagged(remote.Node(), "uaccess"), std::optional<bool>(true)) << remote.Node();
  }
}

}  // namespace
