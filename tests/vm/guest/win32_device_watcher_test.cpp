// The device watcher under wine in the test machine: a virtual remote made
// after the watcher registered is announced by the path the listing gives,
// and announced gone by the same path when it is destroyed.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <kyrrowen/remote/hid_backend.h>
#include <kyrrowen/remote/hid_device_watcher.h>
#include <kyrrowen/remote/main_thread_queue.h>
#include <kyrrowen/remote/windows/win32_device_path.h>
#include <kyrrowen/remote/wm_device_ids.h>
#include "tests/support/pump.h"
#include "tests/vm/guest/listed.h"
#include "tests/vm/guest/wine_virtual_remote.h"

namespace {

using TSteady = std::chrono::steady_clock;

using vmtest::Listed;

// Keeps every notice with its arrival time and goes through three stages, each of which pumps the
// queue until its notice is there: registration, the remote's arrival, its removal. The order
// matters, since the remote may only be made once the watcher is registered.
TEST(Win32DeviceWatcher, AnnouncesARemoteThatComesAndGoesByItsListedPath) {
  wm::TwmMainThreadQueue queue;
  std::vector<std::pair<wm::THidDeviceNotice, TSteady::time_point>> seen;
  const auto watching = TSteady::now();
  // The callback holds seen by reference, so seen is declared before the watcher and outlives it.
  const wm::THidDeviceWatcher watcher(queue,
                                      [&](const wm::THidDeviceNotice& n) { seen.emplace_back(n, TSteady::now()); });
  ASSERT_EQ(watcher.Failure(), "");

  // Registered (under wine this takes a while): the source asks for a listing.
  ASSERT_TRUE(wmtest::PumpUntil(queue, [&] { return !seen.empty(); })) << "not registered; " << watcher.Failure();
  // Only after this notice is the remote made, so its arrival has to be announced and cannot be
  // put down to devices that were there before.
  ASSERT_EQ(seen.front().first.Change, wm::THidDeviceChange::Missed) << watcher.Failure();
  std::cout << "registered " << std::chrono::duration<double, std::milli>(seen.front().second - watching).count()
            << " ms after the watcher started\n";

  const auto made = TSteady::now();
  auto remote = std::make_unique<vmtest::TWineVirtualRemote>();
  // The ampersands on both sides make the id match as a whole: process id 12 is not found in the
  // path of 123.
  const std::string mark = "&" + wm::DevicePathForm(remote->Uniq()) + "&";
  // Filters seen afresh on each call and returns a copy, leaving out notices of other devices. A
  // result taken before more pumping does not grow.
  const auto mine = [&] {
    std::vector<std::pair<wm::THidDeviceNotice, TSteady::time_point>> found;
    std::ranges::copy_if(seen, std::back_inserter(found),
                         [&](const auto& s) { return s.first.Path.find(mark) != std::string::npos; });
    return found;
  };
  const auto has = [&](wm::THidDeviceChange change) {
    return std::ranges::any_of(mine(), [&](const auto& s) { return s.first.Change == change; });
  };
  ASSERT_TRUE(wmtest::PumpUntil(queue, [&] { return has(wm::THidDeviceChange::Added); }))
      << "no notice of the remote's arrival; " << watcher.Failure();
  // The path of the first notice is the reference for the listing checks and for every later
  // notice.
  const std::string path = mine().front().first.Path;
  EXPECT_TRUE(Listed(path)) << path << " announced, yet not listed by that path";

  const auto ended = TSteady::now();
  // Runs the remote's destructor, which waits for the program to end; the removal time printed
  // below counts from before that wait.
  remote.reset();
  ASSERT_TRUE(wmtest::PumpUntil(queue, [&] { return has(wm::THidDeviceChange::Removed); }))
      << "no notice of the remote's going; " << watcher.Failure();
  // Taken again now that the removal is in. Only the first and last changes are fixed, so repeated
  // notices in between are allowed if they name the same path.
  const auto notices = mine();
  EXPECT_EQ(notices.front().first.Change, wm::THidDeviceChange::Added);
  EXPECT_EQ(notices.back().first.Change, wm::THidDeviceChange::Removed);
  for (const auto& [notice, at] : notices) EXPECT_EQ(notice.Path, path);
  EXPECT_FALSE(Listed(path)) << path << " announced gone, yet still listed";
  EXPECT_EQ(watcher.Failure(), "");

  using std::chrono::duration;
  std::cout << notices.size() << " notices for " << path << "\nadded "
            << duration<double, std::milli>(notices.front().second - made).count()
            << " ms after the remote was started, removed "
            << duration<double, std::milli>(notices.back().second - ended).count() << " ms after it began to end\n";
}

}  // namespace
