#include "remote/wm_report_reader.h"

namespace wm {

TwmReportReader::TwmReportReader(TwmReportSource& AConnection, TwmOnReportProc AOnReport,
                                 TwmMainThreadQueue& mainThread)
    : FConnection(AConnection),
      FOnReport(std::move(AOnReport)),
      FMainThread(mainThread),
      FThread([this] { Execute(); }) {}

TwmReportReader::~TwmReportReader() {
  Terminate();
  WaitFor();
}

void TwmReportReader::Terminate() {
  FTerminated.store(true);
  FConnection.EndWaits();
}

void TwmReportReader::WaitFor() {
  if (!FThread.joinable()) return;
  FMainThread.RunUntil([this] { return Finished(); });
  FThread.join();
}

void TwmReportReader::Execute() {
  const std::function<void()> deliver = [this] { DoReport(); };
  try {
    while (!FTerminated.load()) {
      // With no device open there is nothing to read: sleep until one is.
      if (!FConnection.Connected()) {
        FConnection.WaitForDevice(FTerminated);
        continue;
      }
      if (FConnection.ReadReport(FReport)) {
        try {
          FMainThread.Synchronize(deliver);
        } catch (...) {
          // An error raised while the report was handled goes no further.
        }
        FReport.reset();
      }
      std::this_thread::sleep_for(kPause);
    }
  } catch (...) {
    // A failing read ends the loop quietly.
  }
  FReport.reset();
  FFinished.store(true);
  FMainThread.Notify();
}

void TwmReportReader::DoReport() {
  if (FOnReport && !FTerminated.load()) FOnReport(*FReport);
}

}  // namespace wm
