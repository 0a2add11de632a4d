#include <kyrrowen/remote/wm_report_reader.h>

#include <cerrno>
#include <exception>
#include <new>
#include <system_error>

namespace wm {
namespace {

// What a turn of the loop threw, as a failure of the device layer: the
// system's number where it has one (ENOMEM for an allocation), EIO else.
// Those two are C library numbers on every platform, so their text is the
// generic category's (Windows' system category would read them as its own).
THidError TurnFailure(const std::exception_ptr& error) {
  const auto system = [](int code) { return std::generic_category().message(code); };
  try {
    std::rethrow_exception(error);
  } catch (const std::bad_alloc&) {
    return {ENOMEM, system(ENOMEM) + " (the reader thread dropped a report)"};
  } catch (const std::system_error& e) {
    const int code = e.code().category() == std::system_category() && e.code().value() != 0 ? e.code().value() : EIO;
    return {code, std::string(e.what()) + " (the reader thread dropped a report)"};
  } catch (const std::exception& e) {
    return {EIO, std::string(e.what()) + " (the reader thread dropped a report)"};
  } catch (...) {
    return {EIO, system(EIO) + " (the reader thread dropped a report)"};
  }
}

}  // namespace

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
  using Clock = std::chrono::steady_clock;
  const std::function<void()> report = [this] { DoReport(); };
  const std::function<void()> gone = [this] { DoGone(); };
  while (!FTerminated.load()) {
    const Clock::time_point start = Clock::now();
    try {
      // With no device open there is nothing to read: sleep until one is.
      if (!FConnection.Connected()) {
        FConnection.WaitForDevice(FTerminated);
        continue;
      }
      Turn(report, gone);
    } catch (...) {
      FReport.reset();
      try {
        FConnection.KeepReadFailure(TurnFailure(std::current_exception()));
      } catch (...) {
        // No memory even for the cause: the report is dropped all the same.
      }
    }
    if (const auto left = start + kPause - Clock::now(); left > Clock::duration::zero()) {
      std::this_thread::sleep_for(left);
    }
  }
  FReport.reset();
  FFinished.store(true);
  FMainThread.Notify();
}

void TwmReportReader::Turn(const std::function<void()>& report, const std::function<void()>& gone) {
  const bool read = FConnection.ReadReport(FReport);
  FOrigin = FConnection.LastRead();
  if (read) {
    Deliver(report);
    FReport.reset();
  } else if (FOrigin.Gone && FOrigin.Generation != FGoneTold) {
    FGoneTold = FOrigin.Generation;
    Deliver(gone);
  }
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
