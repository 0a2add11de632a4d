// Test support: a component on a simulated remote, and what the component
// wrote to it. Unless a test pumps the main thread's queue, no input report
// reaches the component by itself: the reader waits with at most one report
// in hand, and a test hands the component exact reports through DoNewReport.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include <kyrrowen/remote/main_thread_queue.h>
#include <kyrrowen/remote/wiimote.h>
#include "tests/sim/remote_model.h"
#include "tests/sim/simulated_hid_backend.h"
#include "tests/support/known_reports.h"
#include "tests/support/pump.h"

namespace wmtest {

// Everything on the thread that makes the rig, which is the main thread of
// its queue.
struct TComponentRig {
  static constexpr const char* kPath = "/dev/hidraw0";

  // Every write the component attempted on the remote since `from`.
  std::vector<TBytes> Attempts(std::size_t from = 0) const {
    std::vector<TBytes> out;
    const auto all = Backend.WriteAttempts(kPath);
    for (std::size_t i = from; i < all.size(); ++i) out.push_back(all[i].Bytes);
    return out;
  }
  // Whether each of them reached the remote.
  std::vector<bool> Delivered(std::size_t from = 0) const {
    std::vector<bool> out;
    const auto all = Backend.WriteAttempts(kPath);
    for (std::size_t i = from; i < all.size(); ++i) out.push_back(all[i].Delivered);
    return out;
  }
  // Where the writes from now on begin.
  std::size_t Mark() const { return Backend.WriteAttempts(kPath).size(); }

  bool PumpUntil(const std::function<bool()>& done) { return wmtest::PumpUntil(Queue, done); }

  wm::TwmMainThreadQueue Queue;
  wmsim::TSimulatedHidBackend Backend;
  wmsim::TRemoteModel& Model = Backend.AddRemote(kPath);
  std::unique_ptr<wm::TWiimote> Remote = std::make_unique<wm::TWiimote>(Queue, Backend);
};

}  // namespace wmtest
