// A sequence of reads of any length from 0 to 64 bytes through the real
// hidraw device code on a socket pair, the reader thread, the main-thread
// queue and the component, with every event assigned.
//
// The input is a list of packets: one length byte (its value modulo 65), then
// that many bytes, fewer where the input ends. The remote's end sends them in
// order and then a closing report; the main thread runs the deliveries until
// the closing report has come, taking whatever the component writes
// meanwhile. An empty packet reads as the end of the stream: the device is
// gone, the component closes it, and what follows is never read. Every input
// gets a new component on a new socket pair.
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <kyrrowen/remote/main_thread_queue.h>
#include <kyrrowen/remote/wiimote.h>
#include "fuzz/fuzz_support.h"
#include "tests/support/pump.h"
#include "tests/support/socket_pair_backend.h"

namespace {

using TPacket = std::vector<std::uint8_t>;
using wmfuzz::Require;

constexpr std::size_t kLongestPacket = 64;
const std::string kPath = "/fuzz/hidraw";

std::vector<TPacket> Packets(const std::uint8_t* data, std::size_t size) {
  std::vector<TPacket> packets;
  std::size_t at = 0;
  while (at < size) {
    const std::size_t wanted = data[at] % (kLongestPacket + 1);
    ++at;
    const std::size_t length = std::min(wanted, size - at);
    packets.emplace_back(data + at, data + at + length);
    at += length;
    // The end of the stream: nothing after it is read.
    if (length == 0) break;
  }
  return packets;
}

// A buttons report that no input can forge: it carries a number that is new
// for every input.
TPacket ClosingReport(std::uint64_t number) {
  TPacket packet(wm::kReportSize, 0x00);
  packet[0] = 0x30;
  for (std::size_t i = 0; i < 8; ++i) packet[3 + i] = static_cast<std::uint8_t>(number >> (8 * i));
  return packet;
}

// Drops what the component wrote to the remote.
void Drain(const wmtest::TFd& peer) {
  std::uint8_t output[64];
  // 0: the component closed its end; nothing more comes.
  while (::recv(peer.Get(), output, sizeof output, MSG_DONTWAIT) > 0) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The fuzzer's thread is the main thread.
  static wm::TwmMainThreadQueue queue;
  static wmtest::TSocketPairBackend backend;
  static std::uint64_t inputs = 0;

  const TPacket closing = ClosingReport(0x9E3779B97F4A7C15ull * ++inputs);
  const std::vector<TPacket> packets = Packets(data, size);
  const wmtest::TFd peer = backend.Plug(kPath);
  Require(peer.Get() >= 0, "a socket pair");

  wm::TWiimote wiimote(queue, backend);
  wmfuzz::AssignEveryEvent(wiimote);
  bool closed = false;
  const wm::TwmOnReportProc check = wiimote.OnNewReport;
  wiimote.OnNewReport = [&](const wm::TwmReport& report) {
    check(report);
    // The state after the report before.
    wmfuzz::CheckState(wiimote);
    const auto& bytes = report.Bytes();
    if (std::equal(closing.begin(), closing.end(), bytes.begin(), bytes.end())) closed = true;
  };
  Require(wiimote.Connect(kPath), "the socket's end opens");

  std::size_t sent = 0;
  const auto sendWhatFits = [&] {
    // A device found gone is closed by the component itself: nothing more
    // is read from it, and its end takes nothing more.
    if (!wiimote.Connected()) return true;
    Drain(peer);
    while (sent <= packets.size()) {
      const TPacket& packet = sent < packets.size() ? packets[sent] : closing;
      if (::send(peer.Get(), packet.data(), packet.size(), MSG_DONTWAIT | MSG_NOSIGNAL) < 0) {
        Require(errno == EAGAIN || errno == EWOULDBLOCK, "the remote's end takes packets");
        break;
      }
      ++sent;
    }
    return closed;
  };
  Require(wmtest::PumpUntil(queue, sendWhatFits),
          "the closing report, or the end of the stream, arrives after the packets");
  Require(wiimote.Disconnect(), "the device closes");
  return 0;
}
