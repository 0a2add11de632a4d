// SIGINT, SIGTERM and SIGHUP brought into Qt's event loop: the handler only
// writes one byte to a socket pair, and a QSocketNotifier on the main thread
// calls back from there. Main thread only; one at a time in a process.
#pragma once

#include <QObject>
#include <array>
#include <csignal>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace kyrrowen {

class TQuitSignals : public QObject {
 public:
  // Installs the handlers; `onQuit` runs on the main thread once for each
  // signal taken in (several that come together may make one call).
  // Throws std::runtime_error when the socket pair or a handler cannot be
  // set up, or when another TQuitSignals is installed.
  explicit TQuitSignals(std::function<void()> onQuit);
  // Puts the handlers that were there before back, then closes the pair.
  ~TQuitSignals() override;
  TQuitSignals(const TQuitSignals&) = delete;
  TQuitSignals& operator=(const TQuitSignals&) = delete;

 private:
  void Drain();

  const std::function<void()> FOnQuit;
  int FRead = -1;
  int FWrite = -1;
  std::unique_ptr<QSocketNotifier> FNotifier;
  std::array<struct sigaction, 3> FPrevious{};  // of SIGINT, SIGTERM, SIGHUP
};

}  // namespace kyrrowen
