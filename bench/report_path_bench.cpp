// The report path runs about 100 times a second: what each step costs.

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

#include <kyrrowen/remote/main_thread_queue.h>
#include <kyrrowen/remote/wiimote.h>
#include <kyrrowen/remote/wm_input_reports.h>
#include <kyrrowen/remote/wm_output_reports.h>
#include <kyrrowen/remote/wm_report_factory.h>

namespace {

// Bytes 6 to 8 get values of their own while 9 to 17 stay 0xFF, so the IR part is not uniform.
wm::TwmReportData ButtonsAccelIR() {
  wm::TwmReportData data{0x33, 0x00, 0x08, 154, 128, 102};
  for (std::size_t i = 6; i < 18; ++i) data[i] = 0xFF;
  data[6] = 0x34;
  data[7] = 0x12;
  data[8] = 0x9B;
  return data;
}

// The pointer lives inside the loop, so each round also pays for destroying the report it made.
void BM_TryCreateFromData(benchmark::State& state) {
  const wm::TwmReportData data = ButtonsAccelIR();
  for (auto _ : state) {
    std::unique_ptr<wm::TwmReport> report;
    benchmark::DoNotOptimize(wm::TryCreateFromData(data, report));
    benchmark::DoNotOptimize(report.get());
  }
  // The size of the C++ object, not of the data received.
  state.counters["report_bytes"] = sizeof(wm::TwmInputReportButtonsAccelIR);
}
BENCHMARK(BM_TryCreateFromData);

// The report is built and its mode set before the timed loop, which leaves only the getters to
// measure.
void BM_DecodeButtonsAndIR(benchmark::State& state) {
  auto report = wm::TwmReport::CreateFromData<wm::TwmInputReportButtonsAccelIR>(ButtonsAccelIR());
  report->FIRMode = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(report->GetButtons());
    wm::TwmIRPoint point;
    const int count = report->GetIRCount();
    for (int i = 0; i < count; ++i) report->GetIRPoint(i, point);
    benchmark::DoNotOptimize(point);
  }
}
BENCHMARK(BM_DecodeButtonsAndIR);

// The component's dispatch of one 0x33 report with the window's handlers
// assigned (no device open, so nothing is written).
void BM_DoNewReport(benchmark::State& state) {
  // Declared before the remote that is given it, so it is destroyed after it.
  wm::TwmMainThreadQueue mainThread;
  wm::TWiimote wiimote(mainThread);
  int events = 0;
  wiimote.OnNewReport = [&](const wm::TwmReport&) { ++events; };
  wiimote.OnButtonDown = [&](wm::TwmButton) { ++events; };
  wiimote.OnButtonIsDown = [&](wm::TwmButton) { ++events; };
  // Calibrate first, so the acceleration is computed.
  wm::TwmReportData reply{0x21, 0, 0, 0x60, 0, 0x16, 128, 128, 128, 0, 154, 154, 154};
  wiimote.RequestCalibration();
  const auto calibration = wm::TwmReport::CreateFromData<wm::TwmInputReportReadMemory>(reply);
  // Takes the same way in as the timed reports, but before the loop, so handling the calibration
  // reply is not counted.
  wiimote.DoNewReport(*calibration);
  const auto report = wm::TwmReport::CreateFromData<wm::TwmInputReportButtonsAccelIR>(ButtonsAccelIR());
  for (auto _ : state) {
    wiimote.DoNewReport(*report);
    benchmark::DoNotOptimize(wiimote.Accel(0));
  }
  benchmark::DoNotOptimize(events);
}
BENCHMARK(BM_DoNewReport);

// One synchronous call from a worker onto the main thread and back: the
// hand-over of each report from the reader thread.
void BM_SynchronizeRoundTrip(benchmark::State& state) {
  wm::TwmMainThreadQueue mainThread;
  std::atomic<bool> stop{false};
  std::atomic<bool> finished{false};
  std::atomic<long> calls{0};
  std::thread worker([&] {
    const std::function<void()> call = [&] { calls.fetch_add(1, std::memory_order_relaxed); };
    while (!stop.load()) mainThread.Synchronize(call);
    finished.store(true);
    // Follows the store, so the main thread, once woken, finds the finished flag set.
    mainThread.Notify();
  });
  for (auto _ : state) {
    // Any call completed after this reading ends the round: with 7 read here, the wait returns
    // once the count is 8 or more.
    const long before = calls.load();
    mainThread.RunUntil([&] { return calls.load() > before; });
  }
  // The worker may still be inside Synchronize, waiting for this thread, so the queue has to run
  // until it reports its end; joining at once could deadlock.
  stop.store(true);
  mainThread.RunUntil([&] { return finished.load(); });
  worker.join();
}
// Wall time is what counts, since the main thread can sleep while it waits and CPU time would
// leave that out.
BENCHMARK(BM_SynchronizeRoundTrip)->UseRealTime();

// A new report is made in each round, so construction is part of the cost along with the three
// setters.
void BM_BuildOutputReport(benchmark::State& state) {
  for (auto _ : state) {
    wm::TwmOutputReportWriteMemory report;
    report.SetRumble(true);
    report.SetAddress(0x04B00000);
    const std::uint8_t block[] = {0x02, 0x00, 0x00, 0x71, 0x01, 0x00, 0x64, 0x00, 0xFE};
    report.SetData(block);
    benchmark::DoNotOptimize(report.Bytes());
  }
}
BENCHMARK(BM_BuildOutputReport);

}  // namespace

// Supplies main, which runs the benchmarks registered above, and so stands outside the unnamed
// namespace.
BENCHMARK_MAIN();
