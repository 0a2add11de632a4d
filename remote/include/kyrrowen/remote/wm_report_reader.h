// The thread that reads input reports and hands each to the main thread,
// waiting until it has been handled, then frees it. It also tells the main
// thread, once, when the open device is found gone. While a device is open,
// each turn of its loop lasts at least kPause: a read that waits for the
// next report already spaces them, so it sleeps only for what remains. While
// none is, it sleeps in the connection's WaitForDevice until Connect or
// Terminate.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include <kyrrowen/remote/main_thread_queue.h>
#include <kyrrowen/remote/wm_device_connection.h>
#include <kyrrowen/remote/wm_report.h>

namespace wm {

// Called on the main thread when the device open now was found gone.
using TwmOnGoneProc = std::function<void()>;

class TwmReportReader {
 public:
  // The least time from the start of one turn to the next: between two
  // deliveries, and between two reads that give nothing at once.
  static constexpr std::chrono::milliseconds kPause{1};

  // Main thread. Stores all and starts the thread at once. `AOnReport` is
  // called on the main thread, through `mainThread`, with each report;
  // `AOnGone` once for each device that a read found gone. Both only while
  // the device that the read was made on is still the one open (the
  // connection's generation at the delivery is the read's): a report or
  // notice of a device closed meanwhile is dropped.
  TwmReportReader(TwmReportSource& AConnection, TwmOnReportProc AOnReport, TwmMainThreadQueue& mainThread,
                  TwmOnGoneProc AOnGone = {});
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
  // Reader thread: one read and its delivery. Whatever it throws (a report
  // that cannot be allocated, a lock the system refuses) Execute catches
  // per turn: that report is dropped, the cause goes to the connection's
  // KeepReadFailure (and so to LastError), and the next turn reads again.
  // A thread that let it out would end the process; one that stopped on it
  // would deliver nothing for the component's life while it still seems
  // connected.
  void Turn(const std::function<void()>& report, const std::function<void()>& gone);
  // Reader thread: runs `call` on the main thread if the read's device is
  // still open then and no stop was asked for; drops what it throws.
  void Deliver(const std::function<void()>& call);
  void DoReport();  // main thread
  void DoGone();    // main thread

  TwmReportSource& FConnection;
  const TwmOnReportProc FOnReport;
  const TwmOnGoneProc FOnGone;
  std::unique_ptr<TwmReport> FReport;
  TwmReadOrigin FOrigin;        // of FReport, or of the read that found the device gone
  std::uint64_t FGoneTold = 0;  // reader thread: the last generation told gone
  TwmMainThreadQueue& FMainThread;
  std::atomic<bool> FTerminated{false};
  std::atomic<bool> FFinished{false};
  std::thread FThread;  // last: starts once everything above is set
};

}  // namespace wm
