#include "remote/wm_report_reader.h"

namespace wm {

TwmReportReader::TwmReportReader(TwmReportSource& AConnection, TwmOnReportProc AOnReport,
                                 TwmMainThreadQueue& mainThread, TwmOnGoneProc AOnGone)
    : FConnection(AConnection),
      FOnReport(std::move(AOnReport)),
      FOnGone(std::move(AOnGone)),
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
  const std::function<void()> report = [this] { DoReport(); };
  const std::function<void()> gone = [this] { DoGone(); };
  try {
    while (!FTerminated.load()) {
      // With no device open there is nothing to read: sleep until one is.
      if (!FConnection.Connected()) {
        FConnection.WaitForDevice(FTerminated);
        continue;
      }
      const bool read = FConnection.ReadReport(FReport);
      FOrigin = FConnection.LastRead();
      if (read) {
        Deliver(report);
        FReport.reset();
      } else if (FOrigin.Gone && FOrigin.Generation != FGoneTold) {
        FGoneTold = FOrigin.Generation;
        Deliver(gone);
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

void TwmReportReader::Deliver(const std::function<void()>& call) {
  try {
    FMainThread.Synchronize([this, &call] {
      if (!FTerminated.load() && FConnection.Generation() == FOrigin.Generation) call();
    });
  } catch (...) {
    // An error raised while the report was handled goes no further.
  }
}

void TwmReportReader::DoReport() {
  if (FOnReport) FOnReport(*FReport);
}

void TwmReportReader::DoGone() {
  if (FOnGone) FOnGone();
}

}  // namespace wm
