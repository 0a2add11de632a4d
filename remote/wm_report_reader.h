// The thread that reads input reports and hands each to the main thread,
// waiting until it has been handled, then frees it. It pauses kPause after
// every turn while a device is open; while none is, it sleeps in the
// connection's WaitForDevice until Connect or Terminate.
#pragma once

#include <atomic>
#include <memory>
#include <thread>

#include "remote/main_thread_queue.h"
#include "remote/wm_device_connection.h"
#include "remote/wm_events.h"

namespace wm {

class TwmReportReader {
 public:
  static constexpr std::chrono::milliseconds kPause{1};

  // Main thread. Stores both and starts the thread at once. `AOnReport` is
  // called on the main thread, through `mainThread`, with each report.
  TwmReportReader(TwmReportSource& AConnection, TwmOnReportProc AOnReport, TwmMainThreadQueue& mainThread);
  // Stops and waits, if the owner has not done so.
  ~TwmReportReader();
  TwmReportReader(const TwmReportReader&) = delete;
  TwmReportReader& operator=(const TwmReportReader&) = delete;

  // Main thread. Sets the stop flag, ends the thread's wait for a device,
  // and returns at once. From here on no callback runs: a report still read
  // or queued is freed undelivered.
  void Terminate();
  bool Terminated() const { return FTerminated.load(); }

  // Main thread. Waits for the loop's end while running the deliveries
  // queued meanwhile, so that neither waits for the other; then joins.
  void WaitFor();
  bool Finished() const { return FFinished.load(); }

 private:
  void Execute();  // reader thread
  void DoReport();  // main thread

  TwmReportSource& FConnection;
  const TwmOnReportProc FOnReport;
  std::unique_ptr<TwmReport> FReport;
  TwmMainThreadQueue& FMainThread;
  std::atomic<bool> FTerminated{false};
  std::atomic<bool> FFinished{false};
  std::thread FThread;  // last: starts once everything above is set
};

}  // namespace wm
