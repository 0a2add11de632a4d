// The quit signals taken into the event loop: each of SIGINT, SIGTERM and
// SIGHUP calls back on the main thread, the process lives on, and the
// handlers from before come back afterwards.
#include "app/qt/quit_signals.h"

#include <QCoreApplication>
#include <QTest>

#include <csignal>
#include <stdexcept>
#include <thread>

using kyrrowen::TQuitSignals;

namespace {

constexpr int kGuardMs = 20000;

extern "C" void Before(int /*signal*/) {}

}  // namespace

class QuitSignalsTest : public QObject {
  Q_OBJECT

 private slots:
  void eachSignalCallsBackOnTheMainThread_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGHUP") << SIGHUP;
  }

  void eachSignalCallsBackOnTheMainThread() {
    QFETCH(int, signal);
    const std::thread::id mainThread = std::this_thread::get_id();
    int calls = 0;
    bool onMainThread = false;
    const TQuitSignals quit([&] {
      ++calls;
      onMainThread = std::this_thread::get_id() == mainThread;
    });
    // From another thread too: the handler runs wherever the signal lands.
    std::thread([signal] { ::kill(::getpid(), signal); }).join();
    QTRY_COMPARE_WITH_TIMEOUT(calls, 1, kGuardMs);
    QVERIFY(onMainThread);
    ::raise(signal);
    ::raise(signal);
    QTRY_VERIFY_WITH_TIMEOUT(calls >= 2, kGuardMs);
  }

  void theHandlersFromBeforeComeBack() {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) ::signal(signal, Before);
    {
      const TQuitSignals quit([] {});
      QVERIFY_THROWS_EXCEPTION(std::runtime_error, TQuitSignals([] {}));
      struct sigaction now {};
      ::sigaction(SIGTERM, nullptr, &now);
      QVERIFY(now.sa_handler != Before);
    }
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
      struct sigaction now {};
      ::sigaction(signal, nullptr, &now);
      QVERIFY(now.sa_handler == Before);
      ::signal(signal, SIG_DFL);
    }
    // Taken in again once the first has gone.
    const TQuitSignals again([] {});
  }
};

QTEST_GUILESS_MAIN(QuitSignalsTest)
#include "quit_signals_test.moc"
