// The device watcher on a real kernel with a udev daemon: a virtual remote
// made after the watcher started is announced and listed, and announced gone
// when it is destroyed. Runs inside the test machine, under with_udevd.sh.
#include <kyrrowen/remote/hid_device_watcher.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <kyrrowen/remote/hid_backend.h>
#include <kyrrowen/remote/main_thread_queue.h>
#include <kyrrowen/remote/wm_device_ids.h>
#include "tests/support/pump.h"
#include "tests/vm/guest/listed.h"
#include "tests/vm/guest/virtual_remote_process.h"

namespace {

using namespace std::chrono_literals;
using TSteady = std::chrono::steady_clock;
using vmtest::TLogEntry;
using vmtest::TVirtualRemoteProcess;

// Pairs a notice with the moment the callback received it, so that the test can set it against the
// times in the remote's log.
struct TSeen {
  wm::THidDeviceNotice Notice;
  double At = 0.0;  // seconds on CLOCK_MONOTONIC, as in the remote's log
};

// On Linux std::chrono::steady_clock reads CLOCK_MONOTONIC, which processes share, so a time the
// remote's process logged can be subtracted from this one.
double Now() { return std::chrono::duration<double>(TSteady::now().time_since_epoch()).count(); }

// Takes the first entry named `what`. Without one the result is -1.0, and a delay reckoned from it
// is no measurement: a notice at 50.0 s would print as 51000 ms.
double LogTime(const std::vector<TLogEntry>& log, const std::string& what) {
  const auto entry = std::ranges::find(log, what, &TLogEntry::What);
  return entry == log.end() ? -1.0 : entry->Time;
}

// Keeps the order of arrival, which the test relies on when it expects Added before Removed;
// notices for other nodes drop out.
std::vector<TSeen> For(const std::vector<TSeen>& seen, const std::string& node) {
  std::vector<TSeen> mine;
  std::ranges::copy_if(seen, std::back_inserter(mine), [&](const TSeen& s) { return s.Notice.Path == node; });
  return mine;
}

bool Has(const std::vector<TSeen>& seen, wm::THidDeviceChange change) {
  return std::ranges::any_of(seen, [&](const TSeen& s) { return s.Notice.Change == change; });
}

using vmtest::Listed;

TEST(DeviceWatcher, AnnouncesARemoteThatComesAndGoes) {
  wm::TwmMainThreadQueue queue;
  std::vector<TSeen> seen;
  // Declared after `queue` and `seen`, so it is destroyed before the two things it refers to.
  const wm::THidDeviceWatcher watcher(queue, [&](const wm::THidDeviceNotice& n) { seen.push_back({n, Now()}); });

  // Made and ended on another thread, so that the main thread takes each
  // notice the moment it comes.
  std::string failure;
  // An exception ends here as text in `failure`. The main thread reads that string only after
  // making.get(), which orders the write before the read.
  auto making = std::async(std::launch::async, [&failure]() -> std::unique_ptr<TVirtualRemoteProcess> {
    try {
      return std::make_unique<TVirtualRemoteProcess>();
    } catch (const std::exception& e) {
      failure = e.what();
      return nullptr;
    }
  });
  std::unique_ptr<TVirtualRemoteProcess> remote;
  bool made = false;
  // The node's name is known only once `remote` is set, and the notice may come earlier; `seen` is
  // therefore searched afresh on each call.
  const auto addedFor = [&] { return remote && Has(For(seen, remote->Node()), wm::THidDeviceChange::Added); };
  ASSERT_TRUE(wmtest::PumpUntil(queue,
                                [&] {
                                  // The zero wait polls without holding up the pump, and `made`
                                  // keeps get() to a single call, since a future gives its result
                                  // once.
                                  if (!made && making.wait_for(0s) == std::future_status::ready) {
                                    made = true;
                                    remote = making.get();
                                  }
                                  // A failed start also ends the wait, so the check below reports
                                  // its cause at once instead of after the timeout.
                                  return (made && !remote) || addedFor();
                                }))
      << "no notice of the remote's node; " << watcher.Failure();
  ASSERT_NE(remote, nullptr) << failure;
  // A copy, so that the wait for the removal need not touch `remote` while the other thread is
  // inside Stop().
  const std::string node = remote->Node();
  EXPECT_TRUE(Listed(node)) << node << " announced, yet not listed";

  auto ending = std::async(std::launch::async, [&remote] { remote->Stop(); });
  ASSERT_TRUE(wmtest::PumpUntil(queue, [&] { return Has(For(seen, node), wm::THidDeviceChange::Removed); }))
      << "no notice of the node's going; " << watcher.Failure();
  // Waits until Stop() has returned, and rethrows what it threw, before this thread uses `remote`
  // again.
  ending.get();
  EXPECT_FALSE(Listed(node)) << node << " announced gone, yet still listed";

  const auto mine = For(seen, node);
  // Exactly two, so a repeated notice fails the test; it must stop here because both elements are
  // indexed below.
  ASSERT_EQ(mine.size(), 2u) << "notices for " << node;
  EXPECT_EQ(mine[0].Notice.Change, wm::THidDeviceChange::Added);
  EXPECT_EQ(mine[1].Notice.Change, wm::THidDeviceChange::Removed);
  EXPECT_TRUE(watcher.Failure().empty()) << watcher.Failure();

  const auto log = remote->Log();
  std::cout << "added notice " << (mine[0].At - LogTime(log, "created")) * 1000.0 << " ms after the device was made, "
            << (mine[0].At - LogTime(log, "ready")) * 1000.0 << " ms after its node was seen in sysfs\n"
            << "removed notice " << (mine[1].At - LogTime(log, "exit")) * 1000.0
            << " ms after the remote began to end\n";
}

}  // namespace
