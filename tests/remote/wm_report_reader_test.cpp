#include <kyrrowen/remote/wm_report_reader.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <kyrrowen/remote/main_thread_queue.h>
#include <kyrrowen/remote/wm_error.h>
#include <kyrrowen/remote/wm_input_reports.h>
#include "tests/support/pump.h"
#include "tests/support/watchdog.h"

namespace wm {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using wmtest::kGuard;

using wmtest::TWatchdog;

// Which reports are alive, and the order in which they died. Reports die on
// the reader thread and are looked at on the main thread.
class TLifeLog {
 public:
  void Born(int seq) {
    const std::lock_guard lock(FMutex);
    FAlive.push_back(seq);
  }
  void Died(int seq) {
    {
      const std::lock_guard lock(FMutex);
      FAlive.erase(std::remove(FAlive.begin(), FAlive.end(), seq), FAlive.end());
      FDied.push_back(seq);
    }
    FCv.notify_all();
  }
  bool IsAlive(int seq) {
    const std::lock_guard lock(FMutex);
    return std::find(FAlive.begin(), FAlive.end(), seq) != FAlive.end();
  }
  std::vector<int> Died() {
    const std::lock_guard lock(FMutex);
    return FDied;
  }
  bool NoneAlive() {
    const std::lock_guard lock(FMutex);
    return FAlive.empty();
  }

 private:
  std::mutex FMutex;
  std::condition_variable FCv;
  std::vector<int> FAlive;
  std::vector<int> FDied;
};

// An input report that logs its own end.
class TCountedReport : public TwmInputReportButtons {
 public:
  TCountedReport(int seq, std::shared_ptr<TLifeLog> log) : Seq(seq), FLog(std::move(log)) { FLog->Born(seq); }
  ~TCountedReport() override { FLog->Died(Seq); }
  TCountedReport(const TCountedReport&) = delete;
  TCountedReport& operator=(const TCountedReport&) = delete;
  const int Seq;

 private:
  std::shared_ptr<TLifeLog> FLog;
};

// A report source driven by the test: a script of read outcomes (a report
// number, -1 for a read that gives nothing, -3 for one that finds the device
// gone), then reads that give nothing. With `hold`, a read with nothing
// scripted waits until the test feeds one. Connected and ReadReport are
// counted. Each read is made on the generation set at that moment; the main
// thread's Generation is the one set now (a Disconnect and Connect set a new
// one). With `waits`, WaitForDevice sleeps until Open or EndWaits, as the
// connection's does; without, it keeps the library's short pause.
class TScriptedSource : public TwmReportSource {
 public:
  explicit TScriptedSource(bool connected = true, bool waits = false) : FConnected(connected), FWaits(waits) {}

  void WaitForDevice(const std::atomic<bool>& stop) override {
    if (!FWaits) return TwmReportSource::WaitForDevice(stop);
    std::unique_lock lock(FMutex);
    ++FWaitCalls;
    FWaiting = true;
    FChanged.notify_all();
    FChanged.wait(lock, [&] { return FConnected.load() || stop.load(); });
    FWaiting = false;
  }
  void EndWaits() override {
    { const std::lock_guard lock(FMutex); }
    FChanged.notify_all();
  }
  void Open() {
    {
      const std::lock_guard lock(FMutex);
      FConnected.store(true);
    }
    FChanged.notify_all();
  }
  bool WaitUntilWaiting() {
    std::unique_lock lock(FMutex);
    return FChanged.wait_for(lock, kGuard, [&] { return FWaiting; });
  }
  int WaitCalls() {
    const std::lock_guard lock(FMutex);
    return FWaitCalls;
  }

  bool Connected() const override {
    ++FConnectedCalls;
    return FConnected.load();
  }

  bool ReadReport(std::unique_ptr<TwmReport>& report) override {
    std::unique_lock lock(FMutex);
    ++FReads;
    if (!FConnected.load()) FViolations.push_back("ReadReport with no device open");
    FReading = true;
    FChanged.notify_all();
    if (FHold) FChanged.wait(lock, [&] { return !FScript.empty() || !FHold; });
    FReading = false;
    FChanged.notify_all();
    FLastRead = {FGeneration.load(), false};
    if (FScript.empty()) return false;
    const int next = FScript.front();
    FScript.pop_front();
    if (next == kThrow) throw std::bad_alloc();
    FLastRead.Gone = next == kGone;
    if (next < 0) return false;
    report = std::make_unique<TCountedReport>(next, Life);
    return true;
  }

  TwmReadOrigin LastRead() const override { return FLastRead; }
  std::uint64_t Generation() const override { return FGeneration.load(); }
  void KeepReadFailure(THidError error) override {
    const std::lock_guard lock(FMutex);
    FFailures.push_back(std::move(error));
  }
  std::vector<THidError> Failures() {
    const std::lock_guard lock(FMutex);
    return FFailures;
  }
  void SetGeneration(std::uint64_t generation) { FGeneration.store(generation); }

  static constexpr int kNothing = -1;
  static constexpr int kThrow = -2;
  static constexpr int kGone = -3;

  void Feed(std::vector<int> outcomes) {
    {
      const std::lock_guard lock(FMutex);
      FScript.insert(FScript.end(), outcomes.begin(), outcomes.end());
    }
    FChanged.notify_all();
  }
  void SetHold(bool hold) {
    {
      const std::lock_guard lock(FMutex);
      FHold = hold;
    }
    FChanged.notify_all();
  }
  bool WaitUntilReading() {
    std::unique_lock lock(FMutex);
    return FChanged.wait_for(lock, kGuard, [&] { return FReading; });
  }
  bool WaitUntilScriptTaken() {
    std::unique_lock lock(FMutex);
    return FChanged.wait_for(lock, kGuard, [&] { return FScript.empty() && !FReading; });
  }
  int Reads() {
    const std::lock_guard lock(FMutex);
    return FReads;
  }
  int ConnectedCalls() const { return FConnectedCalls.load(); }
  std::vector<std::string> Violations() {
    const std::lock_guard lock(FMutex);
    return FViolations;
  }

  const std::shared_ptr<TLifeLog> Life = std::make_shared<TLifeLog>();

 private:
  std::atomic<bool> FConnected;
  const bool FWaits;
  bool FWaiting = false;
  int FWaitCalls = 0;
  mutable std::atomic<int> FConnectedCalls{0};
  std::mutex FMutex;
  std::condition_variable FChanged;
  std::deque<int> FScript;
  bool FHold = false;
  bool FReading = false;
  int FReads = 0;
  std::atomic<std::uint64_t> FGeneration{1};
  TwmReadOrigin FLastRead;  // reader thread
  std::vector<std::string> FViolations;
  std::vector<THidError> FFailures;
};

using wmtest::PumpUntil;

// One delivery as the callback saw it.
struct TSeen {
  int seq;
  bool onMainThread;
  bool aliveDuringCall;
  bool previousFreed;  // the report before this one was gone already
};

// A callback that records what it sees, and a reader on a scripted source.
class ReportReaderTest : public ::testing::Test {
 protected:
  TwmOnReportProc Recorder(std::function<void(int)> extra = {}) {
    return [this, extra](const TwmReport& report) {
      const auto& counted = dynamic_cast<const TCountedReport&>(report);
      const int previous = Seen.empty() ? -1 : Seen.back().seq;
      Seen.push_back({counted.Seq, std::this_thread::get_id() == FMainId, Source.Life->IsAlive(counted.Seq),
                      previous < 0 || !Source.Life->IsAlive(previous)});
      if (extra) extra(counted.Seq);
    };
  }
  void Start(TwmOnReportProc callback) {
    Reader = std::make_unique<TwmReportReader>(Source, std::move(callback), Queue);
  }
  void Stop() {
    TWatchdog watchdog("Terminate and WaitFor");
    Reader->Terminate();
    Reader->WaitFor();
  }
  void TearDown() override {
    if (Reader) Stop();
    EXPECT_TRUE(Source.Violations().empty()) << ::testing::PrintToString(Source.Violations());
  }

  const std::thread::id FMainId = std::this_thread::get_id();
  TwmMainThreadQueue Queue;
  TScriptedSource Source;
  std::vector<TSeen> Seen;  // main thread only
  std::unique_ptr<TwmReportReader> Reader;
};

TEST_F(ReportReaderTest, WithNoDeviceOpenNeverReadsAndNeverCallsBack) {
  TScriptedSource closed(/*connected=*/false);
  closed.Feed({1, 2, 3});
  int calls = 0;
  TwmReportReader reader(
      closed, [&](const TwmReport&) { ++calls; }, Queue);
  // Many turns of the loop, each asking whether a device is open.
  EXPECT_TRUE(PumpUntil(Queue, [&] { return closed.ConnectedCalls() >= 20; }));
  {
    TWatchdog watchdog("stop with no device open");
    reader.Terminate();
    reader.WaitFor();
  }
  EXPECT_TRUE(reader.Finished());
  EXPECT_EQ(closed.Reads(), 0);
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(closed.Violations().empty());
}

TEST_F(ReportReaderTest, WithNoDeviceOpenItSleepsUntilOneOpensThenReadsAndDelivers) {
  TScriptedSource closed(/*connected=*/false, /*waits=*/true);
  closed.Feed({1, 2});
  std::vector<int> delivered;
  TwmReportReader reader(
      closed, [&](const TwmReport& report) { delivered.push_back(dynamic_cast<const TCountedReport&>(report).Seq); },
      Queue);
  ASSERT_TRUE(closed.WaitUntilWaiting());
  const int asked = closed.ConnectedCalls();
  // No polling meanwhile: one wait, no further question, no read.
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(closed.ConnectedCalls(), asked);
  EXPECT_EQ(closed.WaitCalls(), 1);
  EXPECT_EQ(closed.Reads(), 0);

  closed.Open();
  EXPECT_TRUE(PumpUntil(Queue, [&] { return delivered.size() >= 2; }));
  EXPECT_EQ(delivered, (std::vector<int>{1, 2}));
  {
    TWatchdog watchdog("stop after the device opened");
    reader.Terminate();
    reader.WaitFor();
  }
  EXPECT_TRUE(closed.Violations().empty());
}

TEST_F(ReportReaderTest, AStopWhileItWaitsForADeviceEndsTheLoop) {
  TScriptedSource closed(/*connected=*/false, /*waits=*/true);
  TwmReportReader reader(
      closed, [](const TwmReport&) {}, Queue);
  ASSERT_TRUE(closed.WaitUntilWaiting());
  {
    TWatchdog watchdog("stop while waiting for a device");
    reader.Terminate();
    reader.WaitFor();
  }
  EXPECT_TRUE(reader.Finished());
  EXPECT_EQ(closed.Reads(), 0);
}

TEST_F(ReportReaderTest, EveryReportIsDeliveredOnceOnTheMainThreadInOrderAndFreedAfterItsCallback) {
  Source.Feed({0, TScriptedSource::kNothing, 1, 2, TScriptedSource::kNothing, TScriptedSource::kNothing, 3, 4, 5});
  Start(Recorder());
  ASSERT_TRUE(PumpUntil(Queue, [&] { return Seen.size() >= 6 && Source.Life->Died().size() >= 6; }));
  Stop();

  ASSERT_EQ(Seen.size(), 6u);
  for (std::size_t i = 0; i < Seen.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Seen[i].seq, static_cast<int>(i));
    EXPECT_TRUE(Seen[i].onMainThread);
    EXPECT_TRUE(Seen[i].aliveDuringCall);
    EXPECT_TRUE(Seen[i].previousFreed);
  }
  EXPECT_EQ(Source.Life->Died(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_TRUE(Source.Life->NoneAlive());
}

TEST_F(ReportReaderTest, TheNextReadStartsOnlyAfterTheCallbackReturned) {
  // While the main thread handles a report, the reader does not read on.
  Source.Feed({0, 1});
  int readsDuringFirstCall = -1;
  Start(Recorder([&](int seq) {
    if (seq != 0) return;
    std::this_thread::sleep_for(20ms);  // room for a reader that runs ahead
    readsDuringFirstCall = Source.Reads();
  }));
  ASSERT_TRUE(PumpUntil(Queue, [&] { return Seen.size() >= 2; }));
  EXPECT_EQ(readsDuringFirstCall, 1);
}

TEST_F(ReportReaderTest, ACallbackThatThrowsLosesNothingButItsOwnReport) {
  struct Case {
    const char* name;
    std::function<void()> raise;
  };
  const std::vector<Case> cases = {
      {"runtime_error", [] { throw std::runtime_error("handler failed"); }},
      {"TwmError", [] { throw TwmError(kMsgIndexOutOfRange); }},
      {"not an exception class", [] { throw 7; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TScriptedSource source;
    source.Feed({0, 1, 2});
    std::vector<int> delivered;
    bool previousFreed = true;
    TwmReportReader reader(
        source,
        [&](const TwmReport& report) {
          const int seq = dynamic_cast<const TCountedReport&>(report).Seq;
          if (!delivered.empty() && source.Life->IsAlive(delivered.back())) previousFreed = false;
          delivered.push_back(seq);
          // The middle report fails, and so does the last, after which no
          // read replaces it: it must be freed all the same.
          if (seq >= 1) c.raise();
        },
        Queue);
    bool done = false;
    EXPECT_NO_THROW(done = PumpUntil(Queue, [&] { return delivered.size() >= 3 && source.Life->Died().size() >= 3; }));
    {
      TWatchdog watchdog("stop after a failing callback");
      reader.Terminate();
      reader.WaitFor();
    }
    EXPECT_TRUE(done);
    EXPECT_EQ(delivered, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(previousFreed) << "a report outlived its delivery";
    EXPECT_EQ(source.Life->Died(), (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(reader.Finished());
  }
}

TEST_F(ReportReaderTest, WithNoCallbackReportsAreStillReadAndFreed) {
  Source.Feed({0, 1, 2, 3});
  Start(TwmOnReportProc{});
  ASSERT_TRUE(PumpUntil(Queue, [&] { return Source.Life->Died().size() >= 4; }));
  EXPECT_EQ(Source.Life->Died(), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_GE(Source.Reads(), 4);
}

TEST_F(ReportReaderTest, AStopWhileAReadWaitsEndsTheLoopAndItsReportIsNeverDelivered) {
  Source.SetHold(true);
  Start(Recorder());
  ASSERT_TRUE(Source.WaitUntilReading());
  Reader->Terminate();
  // The read in progress still yields a report after the stop.
  Source.Feed({0});
  {
    TWatchdog watchdog("WaitFor after a stop during a read");
    Reader->WaitFor();
  }
  EXPECT_TRUE(Reader->Finished());
  EXPECT_TRUE(Seen.empty());
  EXPECT_EQ(Source.Life->Died(), std::vector<int>{0});
  EXPECT_EQ(Source.Reads(), 1);
  // Nothing is left over for the main thread either.
  Queue.RunPending();
  EXPECT_TRUE(Seen.empty());
}

TEST_F(ReportReaderTest, WaitForWhileADeliveryWaitsForTheMainThreadDoesNotDeadlock) {
  // The reader is blocked handing report 0 to the main thread while the
  // main thread, which has not pumped yet, stops it and waits for its end.
  std::atomic<int> queued{0};
  Queue.SetWakeHook([&] { ++queued; });
  Source.Feed({0, 1, 2});
  Start(Recorder());
  const auto deadline = Clock::now() + kGuard;
  while (queued.load() == 0 && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
  ASSERT_EQ(queued.load(), 1);
  Reader->Terminate();
  {
    TWatchdog watchdog("WaitFor during a delivery");
    Reader->WaitFor();
  }
  // The report was dropped, not delivered after the stop, and it was freed.
  EXPECT_TRUE(Seen.empty());
  EXPECT_EQ(Source.Life->Died(), std::vector<int>{0});
  EXPECT_TRUE(Source.Life->NoneAlive());
  // No callback comes after the wait returned.
  Queue.RunPending();
  std::this_thread::sleep_for(10ms);
  Queue.RunPending();
  EXPECT_TRUE(Seen.empty());
}

TEST_F(ReportReaderTest, NoCallbackRunsAfterTerminateEvenWhileReportsKeepComing) {
  std::vector<int> many(200);
  for (int i = 0; i < 200; ++i) many[static_cast<std::size_t>(i)] = i;
  Source.Feed(many);
  std::size_t seenAtTerminate = 0;
  Start(Recorder());
  ASSERT_TRUE(PumpUntil(Queue, [&] { return Seen.size() >= 5; }));
  Reader->Terminate();
  seenAtTerminate = Seen.size();
  {
    TWatchdog watchdog("WaitFor while reports stream");
    Reader->WaitFor();
  }
  Queue.RunPending();
  EXPECT_EQ(Seen.size(), seenAtTerminate);
  EXPECT_TRUE(Source.Life->NoneAlive());
}

TEST_F(ReportReaderTest, AStopWithNoReportComingEndsTheLoop) {
  // Reads keep giving nothing; the stop is noticed at the top of a turn.
  Start(Recorder());
  ASSERT_TRUE(PumpUntil(Queue, [&] { return Source.Reads() >= 3; }));
  Stop();
  EXPECT_TRUE(Reader->Finished());
  const int reads = Source.Reads();
  std::this_thread::sleep_for(10ms);
  EXPECT_EQ(Source.Reads(), reads) << "the loop went on reading after its end";
}

// A report that cannot be allocated costs that report alone: the loop goes
// on, and the cause is kept where LastError gives it.
TEST_F(ReportReaderTest, AReadThatThrowsDropsThatTurnKeepsItsCauseAndGoesOn) {
  Source.Feed({0, TScriptedSource::kThrow, 1, TScriptedSource::kThrow, 2});
  Start(Recorder());
  ASSERT_TRUE(PumpUntil(Queue, [&] { return Seen.size() == 3; }));
  EXPECT_EQ(Seen[0].seq, 0);
  EXPECT_EQ(Seen[1].seq, 1);
  EXPECT_EQ(Seen[2].seq, 2);
  EXPECT_FALSE(Reader->Finished());
  const std::vector<THidError> failures = Source.Failures();
  ASSERT_EQ(failures.size(), 2u);
  for (const THidError& failure : failures) {
    EXPECT_EQ(failure.code, ENOMEM);
    // The C library's text for ENOMEM: "Cannot allocate memory" on Linux.
    EXPECT_EQ(failure.message, std::generic_category().message(ENOMEM) + " (the reader thread dropped a report)");
  }
  Stop();
  EXPECT_TRUE(Source.Life->NoneAlive());
}

TEST_F(ReportReaderTest, ADeviceFoundGoneIsToldOnceOnTheMainThreadPerDevice) {
  std::vector<bool> gone;  // one entry per notice: on the main thread
  Source.Feed({0, TScriptedSource::kGone, TScriptedSource::kGone, TScriptedSource::kNothing, TScriptedSource::kGone});
  Reader = std::make_unique<TwmReportReader>(Source, Recorder(), Queue,
                                             [&] { gone.push_back(std::this_thread::get_id() == FMainId); });
  ASSERT_TRUE(PumpUntil(Queue, [&] { return !gone.empty() && Source.Reads() > 6; }));
  EXPECT_EQ(gone, std::vector<bool>{true});
  ASSERT_EQ(Seen.size(), 1u);

  // The next device, gone too: told again.
  Source.SetGeneration(2);
  Source.Feed({TScriptedSource::kGone, 1});
  ASSERT_TRUE(PumpUntil(Queue, [&] { return gone.size() >= 2 && Seen.size() >= 2; }));
  EXPECT_EQ(gone, (std::vector<bool>{true, true}));
  EXPECT_EQ(Seen.back().seq, 1);
}

TEST_F(ReportReaderTest, WhatWasReadOnADeviceClosedSinceIsDroppedAndFreed) {
  // The main thread is busy while the reader waits with a report (or a gone
  // notice) of device 1; meanwhile device 1 is closed and device 2 opened.
  struct Case {
    const char* name;
    int outcome;
  };
  for (const Case c : {Case{"a report", 7}, Case{"a gone notice", TScriptedSource::kGone}}) {
    SCOPED_TRACE(c.name);
    TwmMainThreadQueue queue;
    std::atomic<int> queued{0};
    queue.SetWakeHook([&] { ++queued; });
    TScriptedSource source;
    int reports = 0;
    int gone = 0;
    TwmReportReader reader(
        source, [&](const TwmReport&) { ++reports; }, queue, [&] { ++gone; });
    source.Feed({c.outcome});
    const auto deadline = Clock::now() + kGuard;
    while (queued.load() == 0 && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
    ASSERT_EQ(queued.load(), 1);
    source.SetGeneration(2);
    EXPECT_EQ(queue.RunPending(), 1u);
    EXPECT_EQ(reports, 0);
    EXPECT_EQ(gone, 0);
    EXPECT_TRUE(source.Life->NoneAlive() || PumpUntil(queue, [&] { return source.Life->NoneAlive(); }));

    // What device 2 sends comes through.
    source.Feed({8});
    EXPECT_TRUE(PumpUntil(queue, [&] { return reports == 1; }));
    TWatchdog watchdog("stop");
    reader.Terminate();
    reader.WaitFor();
  }
}

TEST_F(ReportReaderTest, DestroyingTheReaderStopsItAndWaits) {
  Source.Feed({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  Start(Recorder());
  ASSERT_TRUE(PumpUntil(Queue, [&] { return Seen.size() >= 2; }));
  {
    TWatchdog watchdog("the reader's destructor");
    Reader.reset();
  }
  const std::size_t seen = Seen.size();
  Queue.RunPending();
  EXPECT_EQ(Seen.size(), seen);
  EXPECT_TRUE(Source.Life->NoneAlive());
}

}  // namespace
}  // namespace wm
