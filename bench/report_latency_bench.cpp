// From a report written at the device to its callback on the main thread:
// the library's path (connection, reader thread, main-thread queue woken
// through the Qt event loop, as in the program) against a minimal reader
// that hands the bytes to a waiting thread through a mutex and a condition
// variable. Each side reads its own socket pair, which keeps report
// boundaries as hidraw does; the writer takes turns between them.
//
//   report_latency_bench [--reports N] [--out DIR]

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QMetaObject>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include <kyrrowen/remote/linux/hidraw_backend.h>
#include <kyrrowen/remote/main_thread_queue.h>
#include <kyrrowen/remote/wm_device_connection.h>
#include <kyrrowen/remote/wm_report_reader.h>
#include "bench/bench_table.h"

namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

// A 0x33 report carrying its send time in the IR bytes.
std::array<std::uint8_t, 22> Stamped() {
  std::array<std::uint8_t, 22> bytes{0x33, 0x00, 0x00, 128, 128, 154};
  const std::int64_t now = TClock::now().time_since_epoch().count();
  std::memcpy(bytes.data() + 6, &now, sizeof now);
  return bytes;
}

double MsSince(const std::uint8_t* stamp) {
  std::int64_t sent = 0;
  std::memcpy(&sent, stamp, sizeof sent);
  return std::chrono::duration<double, std::milli>(TClock::now().time_since_epoch() - TClock::duration(sent)).count();
}

// The library's backend seam on one open descriptor.
class TDescriptorBackend : public wm::THidBackend {
 public:
  explicit TDescriptorBackend(int fd) : FFd(fd) {}
  std::vector<std::string> ListDevices(std::uint16_t, std::span<const std::uint16_t>,
                                       std::vector<wm::THidSkippedDevice>&) override {
    return {"bench"};
  }
  std::unique_ptr<wm::THidDevice> Open(const std::string&, wm::THidError& error) override {
    return wm::THidrawBackend::AdoptDescriptor(dup(FFd), error);
  }

 private:
  int FFd;
};

// The baseline: read, lock, copy, notify; the other thread waits and takes.
class TMinimalReader {
 public:
  TMinimalReader(int fd, kybench::TSeries& latencies) : FFd(fd), FLatencies(latencies) {}
  ~TMinimalReader() {
    FStop.store(true);
    FReady.notify_all();
    FReader.join();
    FTaker.join();
  }

 private:
  void Read() {
    while (!FStop.load()) {
      pollfd waiting{FFd, POLLIN, 0};
      if (poll(&waiting, 1, 100) <= 0) continue;
      std::array<std::uint8_t, 22> bytes{};
      if (read(FFd, bytes.data(), bytes.size()) <= 0) continue;
      {
        std::lock_guard lock(FMutex);
        FSlot = bytes;
        FFull = true;
      }
      FReady.notify_one();
    }
  }
  void Take() {
    std::unique_lock lock(FMutex);
    while (!FStop.load()) {
      FReady.wait(lock, [&] { return FFull || FStop.load(); });
      if (!FFull) continue;
      FFull = false;
      FLatencies.values.push_back(MsSince(FSlot.data() + 6));
    }
  }

  const int FFd;
  kybench::TSeries& FLatencies;
  std::atomic<bool> FStop{false};
  std::mutex FMutex;
  std::condition_variable FReady;
  std::array<std::uint8_t, 22> FSlot{};
  bool FFull = false;
  std::thread FReader{[this] { Read(); }};
  std::thread FTaker{[this] { Take(); }};
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  const std::string out = std::filesystem::absolute(kybench::OutDirFromArgs(argc, argv));
  const int reports = kybench::IntFromArgs(argc, argv, "--reports", 300);

  int ours[2];
  int minimal[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ours) != 0 || socketpair(AF_UNIX, SOCK_SEQPACKET, 0, minimal) != 0) {
    return 1;
  }
  kybench::TSeries library{"library path", {}};
  kybench::TSeries baseline{"mutex + condition variable", {}};
  {
    wm::TwmMainThreadQueue mainThread;
    mainThread.SetWakeHook([&application, &mainThread] {
      QMetaObject::invokeMethod(
          &application, [&mainThread] { mainThread.RunPending(); }, Qt::QueuedConnection);
    });
    TDescriptorBackend backend(ours[1]);
    wm::TwmDeviceConnection connection(backend);
    connection.Connect("bench");
    wm::TwmReportReader reader(
        connection, [&](const wm::TwmReport& report) { library.values.push_back(MsSince(report.Bytes().data() + 6)); },
        mainThread);
    TMinimalReader plain(minimal[1], baseline);

    // Taking turns, 10 ms apart, as a remote's reports come.
    std::thread writer([&] {
      std::this_thread::sleep_for(100ms);
      for (int i = 0; i < 2 * reports; ++i) {
        const auto bytes = Stamped();
        if (write(i % 2 == 0 ? ours[0] : minimal[0], bytes.data(), bytes.size()) < 0) break;
        std::this_thread::sleep_for(10ms);
      }
      std::this_thread::sleep_for(200ms);
      QMetaObject::invokeMethod(
          &application, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    });
    application.exec();
    writer.join();
    reader.Terminate();
    reader.WaitFor();
  }
  for (const int fd : {ours[0], ours[1], minimal[0], minimal[1]}) close(fd);

  const kybench::TTable table(out, "report");
  table.Row("Report at the device -> callback on the main thread", "ms", library, baseline, kybench::TGoal::None());
  return 0;
}
