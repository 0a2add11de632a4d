// A virtual Wii Remote on the Bluetooth side: its own host stack on an
// emulated controller of btvirt (the client end of its BR/EDR socket), with
// the remote's name and class of device, legacy PIN pairing, an SDP server
// with the HID and Device ID records, and HID's control (PSM 0x11) and
// interrupt (PSM 0x13) channels driven by the simulated remote's model.
// Output reports go to the model and to the log with their time; the
// model's input reports go out on the interrupt channel while it is open.
//
//   bt_wiimote --log FILE [options]
//     --socket PATH         btvirt's BR/EDR socket (default /tmp/bt-server-bredr)
//     --ready FILE          written once the controller is set up: the
//                           remote's address
//     --name TEXT           the name it gives (default: the product's)
//     --product PID         0x0306 (default) or 0x0330, a Wii Remote Plus
//     --host ADDRESS        the host to page before it paired with one
//     --script TEXT         as uhid_wiimote's, times from the first output
//                           report; "vanish" drops the link; "plug" and
//                           "unplug" as there
//     --script-file FILE    the same, from a file
//     --from connect|signal the script's time 0: the first output report
//                           (default), or SIGHUP (the kernel's driver, when
//                           bound, writes before any program connects)
//     --no-answer           answers no page, as a remote found in a search
//                           that then goes quiet
//     --wrong-pin           answers a PIN request with another PIN, as a
//                           remote whose host the PIN was not made for
//     --battery N           the battery byte of status reports
//     --accel X,Y,Z         the raw acceleration bytes at rest
//     --log-inputs          log every input report sent as well
//     --notify-rumble PATH  write "rumble N" to PATH (a FIFO, say) the moment
//                           the rumble motor switches on for the N-th time
//   bt_wiimote --now        prints the clock the log uses, in seconds
//   Signals: SIGUSR1 drops the link, as a remote switched off does; SIGUSR2
//   pages the host it paired with (or --host) and opens both channels, as
//   a paired remote woken by a button does; SIGHUP starts the script with
//   --from signal; SIGTERM ends it.
//
// The log has one line per event, "<seconds> <what>": "up <address>",
// "link <address>", "unlink <reason>", "script" (its time 0), "open <psm>", "refused <psm> <result>",
// "close <psm>", "out <hex bytes>" (each output report, id first: its
// length is the number of bytes), "in <hex bytes>", "rumble on",
// "rumble off", "vanish", "plug", "unplug", "note <text>", "exit inputs=<count>". Seconds are
// CLOCK_MONOTONIC.
#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include <kyrrowen/remote/wm_device_ids.h>
#include "tests/vm/bluetooth/hci_link.h"
#include "tests/vm/bluetooth/sdp_server.h"
#include "tests/vm/virtual_remote/event_log.h"
#include "tests/vm/virtual_remote/remote_options.h"
#include "tests/vm/virtual_remote/report_descriptor.h"
#include "tests/vm/virtual_remote/scripted_remote.h"
#include "tests/vm/virtual_remote/signal_fd.h"

namespace {

using wmsim::TClock;
using wmsim::TTime;

constexpr std::uint16_t kSdpPsm = 0x0001;
constexpr std::uint16_t kControlPsm = 0x0011;
constexpr std::uint16_t kInterruptPsm = 0x0013;
// Peripheral, joystick: what the remote's class of device says.
constexpr std::uint32_t kClassOfDevice = 0x002504;

// HIDP's first byte: the transaction type above, the parameter below.
constexpr std::uint8_t kHandshakeSuccess = 0x00;
constexpr std::uint8_t kHandshakeUnsupported = 0x03;
constexpr std::uint8_t kDataInput = 0xA1;
constexpr std::uint8_t kDataOutput = 0xA2;

struct TOptions {
  vremote::TRemoteOptions Remote;
  std::string Socket = "/tmp/bt-server-bredr";
  std::string Name;
  std::optional<btremote::TAddress> Host;
  bool FromSignal = false;
  bool WrongPin = false;
  bool NoAnswer = false;
};

constexpr vremote::TProgram kProgram{
    "bt_wiimote",
    "usage: bt_wiimote --log FILE [--socket PATH] [--ready FILE] [--name TEXT] [--product PID]\n"
    "         [--host ADDRESS] [--script TEXT | --script-file FILE] [--from connect|signal]\n"
    "         [--wrong-pin] [--no-answer] [--battery N] [--accel X,Y,Z]\n"
    "         [--log-inputs] [--notify-rumble PATH]\n"
    "       bt_wiimote --now\n"};

[[noreturn]] void Usage(const std::string& problem) { vremote::Usage(kProgram, problem); }

btremote::TAddress ParseAddress(const std::string& text) {
  btremote::TAddress a{};
  unsigned b[6];
  char end = 0;
  if (std::sscanf(text.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x%c", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &end) != 6) {
    Usage("not a Bluetooth address: " + text);
  }
  for (int i = 0; i < 6; ++i) a[static_cast<std::size_t>(5 - i)] = static_cast<std::uint8_t>(b[i]);
  return a;
}

TOptions ParseOptions(int argc, char** argv) {
  TOptions o;
  vremote::ParseCommandLine(kProgram, argc, argv, o.Remote, [&o](const std::string& arg, const auto& value) {
    if (arg == "--socket") {
      o.Socket = value();
    } else if (arg == "--name") {
      o.Name = value();
    } else if (arg == "--host") {
      o.Host = ParseAddress(value());
    } else if (arg == "--from") {
      const std::string from = value();
      if (from != "connect" && from != "signal") Usage("--from takes connect or signal");
      o.FromSignal = from == "signal";
    } else if (arg == "--wrong-pin") {
      o.WrongPin = true;
    } else if (arg == "--no-answer") {
      o.NoAnswer = true;
    } else {
      return false;
    }
    return true;
  });
  if (o.Name.empty()) o.Name = vremote::ProductName(o.Remote.Product);
  return o;
}

std::string Psm(std::uint16_t psm) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", psm);
  return text;
}

int Run(const TOptions& o) {
  vremote::TScriptedRemote sim(o.Remote, std::chrono::milliseconds::zero(), false);
  vremote::TEventLog log(o.Remote.Log);
  vremote::TSignalFd signals({SIGTERM, SIGINT, SIGUSR1, SIGUSR2, SIGHUP});

  const btremote::TSdpServer sdp({.Name = o.Name,
                                  .Vendor = static_cast<std::uint16_t>(wm::kWiimoteVendorId),
                                  .Product = o.Remote.Product,
                                  .ReportDescriptor = vremote::WiimoteReportDescriptor()});

  btremote::THciLink* link = nullptr;

  const auto startScript = [&] {
    log.Line("script");
    sim.StartScript(TClock::now());
  };
  const auto output = [&](std::span<const std::uint8_t> report) {
    if (report.empty()) return;
    log.Line("out " + vremote::Hex(report));
    if (!sim.ScriptStarted() && !o.FromSignal) startScript();
    sim.Output(report, TClock::now(), log);
  };

  btremote::THciEvents events{
      .LinkUp = [&](const btremote::TAddress& peer) { log.Line("link " + btremote::Text(peer)); },
      .LinkDown = [&](std::uint8_t reason) { log.Line("unlink " + std::to_string(reason)); },
      .ChannelOpen =
          [&](std::uint16_t psm) {
            log.Line("open " + Psm(psm));
            // What the model would have sent before is lost.
            if (psm == kInterruptPsm) sim.Model().DiscardDue(TClock::now());
          },
      .ChannelRefused = [&](std::uint16_t psm,
                            std::uint16_t result) { log.Line("refused " + Psm(psm) + " " + std::to_string(result)); },
      .ChannelClosed = [&](std::uint16_t psm) { log.Line("close " + Psm(psm)); },
      .Data =
          [&](std::uint16_t psm, std::span<const std::uint8_t> data) {
            if (psm == kSdpPsm) {
              link->Send(kSdpPsm, sdp.Answer(data, link->PeerMtu(kSdpPsm)));
              return;
            }
            if (data.empty()) return;
            const std::uint8_t header = data[0];
            if (psm == kInterruptPsm) {
              if (header == kDataOutput) output(data.subspan(1));
              return;
            }
            // Control: SET_REPORT of an output report and DATA carry a
            // report; SET_PROTOCOL and SET_IDLE are taken; the rest refused.
            const std::uint8_t type = header >> 4;
            std::uint8_t answer = kHandshakeUnsupported;
            if ((type == 0x5 && (header & 0x3) == 0x2) || header == kDataOutput) {
              output(data.subspan(1));
              answer = kHandshakeSuccess;
            } else if (type == 0x7 || type == 0x9) {
              answer = kHandshakeSuccess;
            } else if (type == 0x1) {
              log.Line("note control " + vremote::Hex(data));
              return;
            }
            link->Send(kControlPsm, std::span(&answer, 1));
          },
      .Log = [&](const std::string& line) { log.Line("note " + line); },
  };
  btremote::THciLink hci(o.Socket, events);
  link = &hci;
  // The remote's PIN is the host's address, as its bytes go on the air.
  hci.Setup({.Name = o.Name,
             .ClassOfDevice = kClassOfDevice,
             .Pin =
                 [&o](const btremote::TAddress& peer) {
                   std::vector<std::uint8_t> pin(peer.begin(), peer.end());
                   if (o.WrongPin) std::ranges::reverse(pin);
                   return pin;
                 },
             .AnswerPages = !o.NoAnswer});
  log.Line("up " + btremote::Text(hci.Address()));
  if (!o.Remote.Ready.empty()) vremote::WriteReadyFile(o.Remote.Ready, {btremote::Text(hci.Address())});

  bool running = true;
  while (running) {
    TTime now = TClock::now();
    if (sim.TakeVanish(now)) {
      log.Line("vanish");
      hci.Drop();
    }
    sim.Advance(now, log);
    if (hci.Open(kInterruptPsm)) {
      sim.SendDueInputs(
          now,
          [&hci](std::span<const std::uint8_t> report) {
            std::vector<std::uint8_t> frame{kDataInput};
            frame.insert(frame.end(), report.begin(), report.end());
            return hci.Send(kInterruptPsm, frame);
          },
          log);
    }

    const std::optional<TTime> wake = sim.NextWake(hci.Open(kInterruptPsm));
    int timeout = -1;
    if (wake) {
      const auto wait = std::max(TClock::duration::zero(), *wake - now);
      timeout = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count());
    }
    std::array<pollfd, 2> fds{{{hci.Descriptor(), POLLIN, 0}, {signals.Descriptor(), POLLIN, 0}}};
    if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) {
      throw std::system_error(errno, std::generic_category(), "poll");
    }
    if (fds[1].revents & POLLIN) {
      while (const auto signal = signals.Take()) {
        if (*signal == SIGUSR1) {
          log.Line("drop");
          hci.Drop();
        } else if (*signal == SIGHUP) {
          if (o.FromSignal && !sim.ScriptStarted()) startScript();
        } else if (*signal == SIGUSR2) {
          const auto host = hci.LastPeer() ? hci.LastPeer() : o.Host;
          if (host) {
            log.Line("page " + btremote::Text(*host));
            hci.Page(*host, {kControlPsm, kInterruptPsm});
          } else {
            log.Line("note no host to page");
          }
        } else {
          running = false;
        }
      }
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      if (!hci.Process()) {
        log.Line("note the controller closed its socket");
        running = false;
      }
    }
  }
  log.Line("exit inputs=" + std::to_string(sim.Inputs()));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const TOptions options = ParseOptions(argc, argv);
  return vremote::RunReportingErrors(kProgram, [&options] { return Run(options); });
}
