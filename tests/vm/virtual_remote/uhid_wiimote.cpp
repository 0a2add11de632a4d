// A virtual Wii Remote in the kernel's HID stack: a /dev/uhid device driven by
// the simulated remote's model. Output reports written to its hidraw node go
// to the model; the model's input reports go back at their real lengths
// while the node is open. Every output report is logged with its time.
//
//   uhid_wiimote --log FILE [options]
//     --ready FILE          written once the hidraw node exists: its path on
//                           the first line, the second device's on the next
//     --script TEXT         what happens, e.g. "at 2.0 s press A for 0.1 s;
//                           at 4.0 s swing x to 3 g for 0.2 s; at 6 s vanish"
//     --script-file FILE    the same, from a file
//     --from connect|start  the script's time 0: the connect (default), or the
//                           device's creation
//     --battery N           the battery byte of status reports
//     --accel X,Y,Z         the raw acceleration bytes at rest
//     --product PID         the remote's product id: 0x0306 (default), or
//                           0x0330, a Wii Remote Plus (RVL-CNT-01-TR)
//     --second-device PID   also create a silent HID device 057E:PID
//     --log-inputs          log every input report sent as well
//     --notify-rumble PATH  write "rumble N" to PATH (a FIFO, say) the moment
//                           the rumble motor starts its N-th pulse (a start
//                           within kPulseCut of the last stop goes on with
//                           the pulse: another writer cut it)
//   uhid_wiimote --now      prints the clock the log uses, in seconds
//
// At each `wait` of the script the remote holds on ("wait <script seconds>"
// in the log) until it gets SIGUSR1 ("go <script seconds>"); a SIGUSR1 that
// comes sooner lets the next wait go at once. A vanishing, a plug or an
// unplug comes that much later.
//
// The log has one line per event, "<seconds> <what>": "created", "start",
// "ready <node>", "open", "close", "connect", "out <hex bytes>",
// "kout <hex bytes>", "in <hex bytes>", "rumble on", "rumble off", "wait S", "go S", "vanish",
// "plug", "unplug", "exit inputs=<count>". Seconds are CLOCK_MONOTONIC.
//
// With the kernel's own Wii Remote driver loaded (/sys/module/hid_wiimote),
// it binds the remote and writes to it beside hidraw, from the device's
// start on: the reports it sends by itself are "kout" lines. Before the
// connect those are its status request (15 00), its LEDs (0x11), its mode
// (12 00 30) and its extension probe (0x16 and 0x17 at 0xA4xxxx and
// 0xA6xxxx); after it, its mode and its probe. The library identifies
// extensions through the same registers, so with the driver loaded every
// write and read at 0xA4xxxx and 0xA6xxxx is a "kout" line, whoever sent it. Every other output report is an "out"
// line. "connect" comes before the first "out" line. "rumble on" and "rumble off" follow the motor as every output
// report sets it, whoever sent it.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <linux/input.h>
#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include <kyrrowen/remote/wm_device_ids.h>
#include "tests/vm/virtual_remote/event_log.h"
#include "tests/vm/virtual_remote/remote_options.h"
#include "tests/vm/virtual_remote/report_descriptor.h"
#include "tests/vm/virtual_remote/scripted_remote.h"
#include "tests/vm/virtual_remote/signal_fd.h"
#include "tests/vm/virtual_remote/uhid_device.h"

namespace {

using wmsim::TClock;
using wmsim::TTime;

constexpr std::chrono::seconds kNodeWait{10};
// How often it looks for the nodes until they are there.
constexpr std::chrono::milliseconds kNodeLook{10};
// A motor off for less than this and on again is one pulse, cut short by
// another writer and put back (a pulse step is 10 ms; more under load).
constexpr std::chrono::milliseconds kPulseCut{50};

// The kernel's own Wii Remote driver is loaded, and so binds this remote.
bool KernelDriverLoaded() { return std::filesystem::exists("/sys/module/hid_wiimote"); }

// A report the kernel's driver sends by itself (see the log above).
bool KernelDriversOwn(std::span<const std::uint8_t> r, bool connected) {
  if (r.size() < 2) return false;
  switch (r[0]) {
    case 0x15:
      return !connected && r[1] == 0x00;
    case 0x11:
      return !connected;
    case 0x12:
      return r.size() >= 3 && r[1] == 0x00 && r[2] == 0x30;
    case 0x16:
    case 0x17:
      return r.size() >= 3 && r[1] == 0x04 && (r[2] == 0xA4 || r[2] == 0xA6);
    default:
      return false;
  }
}

// The driver's start on a new remote: its status request, its mode and LEDs,
// the extension probe ending with a read at 0xA400FA; then the status
// requests that follow within a few milliseconds.
bool EndsTheDriversProbe(std::span<const std::uint8_t> r) {
  return r.size() >= 5 && r[0] == 0x17 && r[2] == 0xA4 && r[3] == 0x00 && r[4] == 0xFA;
}
constexpr std::chrono::milliseconds kDriverSettle{150};

struct TOptions {
  vremote::TRemoteOptions Remote;
  bool FromStart = false;
  std::optional<std::uint32_t> SecondProduct;
  std::string Uhid = "/dev/uhid";
};

constexpr vremote::TProgram kProgram{
    "uhid_wiimote",
    "usage: uhid_wiimote --log FILE [--ready FILE] [--script TEXT | --script-file FILE]\n"
    "         [--from connect|start] [--battery N] [--accel X,Y,Z] [--product PID]\n"
    "         [--second-device PID] [--log-inputs] [--notify-rumble PATH] [--uhid PATH]\n"
    "       uhid_wiimote --now\n"};

[[noreturn]] void Usage(const std::string& problem) { vremote::Usage(kProgram, problem); }

TOptions ParseOptions(int argc, char** argv) {
  TOptions o;
  vremote::ParseCommandLine(kProgram, argc, argv, o.Remote, [&o](const std::string& arg, const auto& value) {
    if (arg == "--from") {
      const std::string from = value();
      if (from != "connect" && from != "start") Usage("--from takes connect or start");
      o.FromStart = from == "start";
    } else if (arg == "--second-device") {
      o.SecondProduct = static_cast<std::uint32_t>(vremote::Integer(kProgram, value(), 0xFFFF));
    } else if (arg == "--uhid") {
      o.Uhid = value();
    } else {
      return false;
    }
    return true;
  });
  return o;
}

int Run(const TOptions& o) {
  vremote::TScriptedRemote sim(o.Remote, kPulseCut, true);
  vremote::TEventLog log(o.Remote.Log);
  vremote::TSignalFd stop({SIGTERM, SIGINT, SIGUSR1});

  const std::string uniq = "kyrrowen-" + std::to_string(::getpid());
  // The names the two models give over Bluetooth.
  vremote::TUhidDevice remote({.Name = vremote::ProductName(o.Remote.Product),
                               .Uniq = uniq,
                               .Bus = BUS_BLUETOOTH,
                               .Vendor = wm::kWiimoteVendorId,
                               .Product = o.Remote.Product,
                               .Descriptor = vremote::WiimoteReportDescriptor()},
                              o.Uhid);
  std::unique_ptr<vremote::TUhidDevice> second;
  if (o.SecondProduct) {
    second = std::make_unique<vremote::TUhidDevice>(
        vremote::TUhidDeviceInfo{.Name = "Nintendo other device",
                                 .Uniq = uniq + "-second",
                                 .Bus = BUS_BLUETOOTH,
                                 .Vendor = wm::kWiimoteVendorId,
                                 .Product = *o.SecondProduct,
                                 .Descriptor = vremote::WiimoteReportDescriptor()},
        o.Uhid);
  }
  const TTime created = TClock::now();
  log.Line(created, "created");

  if (o.FromStart) sim.StartScript(created);
  const bool driverLoaded = KernelDriverLoaded();

  bool ready = false;
  int opens = 0;
  bool connected = false;
  bool driverProbed = false;
  TTime lastKernelOutput = created;
  bool running = true;
  while (running) {
    TTime now = TClock::now();

    // With the kernel's driver loaded the remote is ready as on a desktop:
    // once the driver has made its start and gone quiet.
    const bool driverSettled = !driverLoaded || (driverProbed && now - lastKernelOutput >= kDriverSettle);
    if (!ready) {
      std::vector<std::string> nodes{vremote::TUhidDevice::FindHidrawNode(uniq)};
      if (second) nodes.push_back(vremote::TUhidDevice::FindHidrawNode(uniq + "-second"));
      if (driverSettled && std::ranges::none_of(nodes, &std::string::empty)) {
        ready = true;
        log.Line(now, "ready " + nodes.front());
        if (!o.Remote.Ready.empty()) vremote::WriteReadyFile(o.Remote.Ready, nodes);
        std::cout << "ready";
        for (const auto& node : nodes) std::cout << ' ' << node;
        std::cout << std::endl;
      } else if (now - created > kNodeWait) {
        std::cerr << (driverSettled ? "uhid_wiimote: no hidraw node appeared\n"
                                    : "uhid_wiimote: the kernel's driver did not make its start\n");
        return 1;
      }
    }

    sim.Advance(now, log);

    if (sim.TakeVanish(now)) {
      remote.Destroy();
      log.Line(now, "vanish");
      break;
    }

    if (opens > 0) {
      sim.SendDueInputs(
          now, [&remote](std::span<const std::uint8_t> report) { return remote.SendInput(report); }, log);
    }

    // Sleep until the next report, the vanishing, the node's appearance or
    // an event from the kernel, whichever comes first.
    std::optional<TTime> wake = sim.NextWake(opens > 0);
    if (!ready && (!wake || now + kNodeLook < *wake)) wake = now + kNodeLook;
    timespec timeout{};
    timespec* timeoutPointer = nullptr;
    if (wake) {
      const auto wait = std::max(TClock::duration::zero(), *wake - now);
      const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
      timeout.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
      timeout.tv_nsec = static_cast<long>(ns % 1'000'000'000);
      timeoutPointer = &timeout;
    }
    std::array<pollfd, 3> fds{{{remote.Descriptor(), POLLIN, 0},
                               {stop.Descriptor(), POLLIN, 0},
                               {second ? second->Descriptor() : -1, POLLIN, 0}}};
    if (::ppoll(fds.data(), fds.size(), timeoutPointer, nullptr) < 0 && errno != EINTR) {
      throw std::system_error(errno, std::generic_category(), "ppoll");
    }
    if (fds[1].revents & POLLIN) {
      while (const auto signal = stop.Take()) {
        if (*signal == SIGUSR1) {
          sim.Go();
        } else {
          running = false;
        }
      }
    }
    if (second && (fds[2].revents & POLLIN)) {
      while (auto event = second->ReadEvent()) second->RefuseRequest(*event);
    }
    if (fds[0].revents & POLLIN) {
      while (auto event = remote.ReadEvent()) {
        now = TClock::now();
        using K = vremote::TUhidEvent::TKind;
        switch (event->Kind) {
          case K::Start:
            log.Line(now, "start");
            break;
          case K::Stop:
            log.Line(now, "stop");
            break;
          case K::Open:
            // Input sent before the node was opened is lost in the kernel;
            // so is what the model would have sent meanwhile.
            if (opens++ == 0) sim.Model().DiscardDue(now);
            log.Line(now, "open");
            break;
          case K::Close:
            opens = std::max(0, opens - 1);
            log.Line(now, "close");
            break;
          case K::Output: {
            const bool kernels = driverLoaded && KernelDriversOwn(event->Data, connected);
            if (kernels) {
              lastKernelOutput = now;
              driverProbed = driverProbed || EndsTheDriversProbe(event->Data);
            }
            if (!kernels && !connected) {
              connected = true;
              log.Line(now, "connect");
              if (!sim.ScriptStarted()) sim.StartScript(now);
            }
            log.Line(now, (kernels ? "kout " : "out ") + vremote::Hex(event->Data));
            sim.Output(event->Data, now, log);
            break;
          }
          case K::GetReport:
          case K::SetReport:
            remote.RefuseRequest(*event);
            break;
          case K::Other:
            break;
        }
      }
    }
  }
  log.Line(TClock::now(), "exit inputs=" + std::to_string(sim.Inputs()));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const TOptions options = ParseOptions(argc, argv);
  return vremote::RunReportingErrors(kProgram, [&options] { return Run(options); });
}
