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
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <kyrrowen/remote/wm_device_ids.h>
#include "tests/sim/remote_model.h"
#include "tests/vm/bluetooth/hci_link.h"
#include "tests/vm/bluetooth/sdp_server.h"
#include "tests/vm/virtual_remote/remote_script.h"
#include "tests/vm/virtual_remote/report_descriptor.h"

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
  std::string Log;
  std::string Socket = "/tmp/bt-server-bredr";
  std::string Ready;
  std::string Name;
  std::uint16_t Product = wm::kWiimoteProductId;
  std::optional<btremote::TAddress> Host;
  std::string Script;
  bool FromSignal = false;
  bool WrongPin = false;
  bool NoAnswer = false;
  std::optional<std::uint8_t> Battery;
  std::optional<std::array<std::uint8_t, 3>> Accel;
  bool LogInputs = false;
  std::string NotifyRumble;
};

[[noreturn]] void Usage(const std::string& problem) {
  std::cerr << "bt_wiimote: " << problem << "\n"
            << "usage: bt_wiimote --log FILE [--socket PATH] [--ready FILE] [--name TEXT] [--product PID]\n"
            << "         [--host ADDRESS] [--script TEXT | --script-file FILE] [--from connect|signal]\n"
            << "         [--wrong-pin] [--no-answer] [--battery N] [--accel X,Y,Z]\n"
            << "         [--log-inputs] [--notify-rumble PATH]\n"
            << "       bt_wiimote --now\n";
  std::exit(2);
}

unsigned long Integer(const std::string& text, unsigned long max) {
  std::size_t used = 0;
  unsigned long value = 0;
  try {
    value = std::stoul(text, &used, 0);
  } catch (const std::exception&) {
    Usage("not a number: " + text);
  }
  if (used != text.size() || value > max) Usage("not a number from 0 to " + std::to_string(max) + ": " + text);
  return value;
}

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
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) Usage(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--now") {
      std::printf("%.6f\n", std::chrono::duration<double>(TClock::now().time_since_epoch()).count());
      std::exit(0);
    } else if (arg == "--log") {
      o.Log = value();
    } else if (arg == "--socket") {
      o.Socket = value();
    } else if (arg == "--ready") {
      o.Ready = value();
    } else if (arg == "--name") {
      o.Name = value();
    } else if (arg == "--product") {
      const auto product = Integer(value(), 0xFFFF);
      if (product != wm::kWiimoteProductId && product != wm::kWiimotePlusProductId) {
        Usage("--product takes 0x0306 or 0x0330");
      }
      o.Product = static_cast<std::uint16_t>(product);
    } else if (arg == "--host") {
      o.Host = ParseAddress(value());
    } else if (arg == "--script") {
      o.Script = value();
    } else if (arg == "--script-file") {
      const std::string path = value();
      std::ifstream in(path);
      if (!in) Usage("cannot read " + path);
      std::ostringstream text;
      text << in.rdbuf();
      o.Script = text.str();
    } else if (arg == "--from") {
      const std::string from = value();
      if (from != "connect" && from != "signal") Usage("--from takes connect or signal");
      o.FromSignal = from == "signal";
    } else if (arg == "--wrong-pin") {
      o.WrongPin = true;
    } else if (arg == "--no-answer") {
      o.NoAnswer = true;
    } else if (arg == "--battery") {
      o.Battery = static_cast<std::uint8_t>(Integer(value(), 255));
    } else if (arg == "--accel") {
      std::array<std::uint8_t, 3> accel{};
      std::istringstream in(value());
      std::string part;
      for (auto& byte : accel) {
        if (!std::getline(in, part, ',')) Usage("--accel takes three bytes X,Y,Z");
        byte = static_cast<std::uint8_t>(Integer(part, 255));
      }
      if (std::getline(in, part, ',')) Usage("--accel takes three bytes X,Y,Z");
      o.Accel = accel;
    } else if (arg == "--log-inputs") {
      o.LogInputs = true;
    } else if (arg == "--notify-rumble") {
      o.NotifyRumble = value();
    } else {
      Usage("unknown option " + arg);
    }
  }
  if (o.Log.empty()) Usage("--log is required");
  if (o.Name.empty()) o.Name = o.Product == wm::kWiimotePlusProductId ? "Nintendo RVL-CNT-01-TR" : "Nintendo RVL-CNT-01";
  return o;
}

double Seconds(TTime t) { return std::chrono::duration<double>(t.time_since_epoch()).count(); }

class TLog {
 public:
  explicit TLog(const std::string& path) : FOut(path, std::ios::trunc) {
    if (!FOut) throw std::system_error(errno, std::generic_category(), "cannot write " + path);
  }
  void Line(const std::string& what) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%.6f ", Seconds(TClock::now()));
    FOut << stamp << what << '\n';
    FOut.flush();
  }

 private:
  std::ofstream FOut;
};

std::string Hex(std::span<const std::uint8_t> bytes) {
  std::string out;
  char byte[4];
  for (const auto b : bytes) {
    std::snprintf(byte, sizeof byte, out.empty() ? "%02X" : " %02X", b);
    out += byte;
  }
  return out;
}

std::string Psm(std::uint16_t psm) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", psm);
  return text;
}

// Blocks the signals it hands out through a descriptor.
class TSignals {
 public:
  TSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int s : {SIGTERM, SIGINT, SIGUSR1, SIGUSR2, SIGHUP}) sigaddset(&set, s);
    sigprocmask(SIG_BLOCK, &set, nullptr);
    FFd = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    if (FFd < 0) throw std::system_error(errno, std::generic_category(), "signalfd");
  }
  ~TSignals() { ::close(FFd); }
  TSignals(const TSignals&) = delete;
  TSignals& operator=(const TSignals&) = delete;
  int Descriptor() const { return FFd; }
  std::optional<int> Take() {
    signalfd_siginfo info{};
    if (::read(FFd, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) return std::nullopt;
    return static_cast<int>(info.ssi_signo);
  }

 private:
  int FFd = -1;
};

int Run(const TOptions& o) {
  const vremote::TRemoteScript script = vremote::TRemoteScript::Parse(o.Script);
  TLog log(o.Log);
  TSignals signals;

  wmsim::TRemoteModel model;
  if (o.Battery) model.SetBattery(*o.Battery);
  wmsim::TSample rest = model.SampleAt(TClock::now());
  if (o.Accel) rest.Accel = *o.Accel;
  model.SetSample(rest);
  // Opened at the first start: opening a FIFO waits for its reader.
  std::ofstream rumbleNotice;
  int rumbles = 0;

  const btremote::TSdpServer sdp({.Name = o.Name,
                                  .Vendor = static_cast<std::uint16_t>(wm::kWiimoteVendorId),
                                  .Product = o.Product,
                                  .ReportDescriptor = vremote::WiimoteReportDescriptor()});

  std::optional<TTime> scriptStart;
  std::optional<TTime> vanishAt;
  vremote::TExtensionTimeline extensions;
  model.SetExtensionInput(vremote::ExtensionInput());
  long inputs = 0;
  btremote::THciLink* link = nullptr;

  const auto startScript = [&] {
    const TTime now = TClock::now();
    scriptStart = now;
    log.Line("script");
    model.SetScript(script.Samples(rest, model.Calibration()));
    extensions.Start(script, now);
    if (const auto at = script.VanishAt()) {
      vanishAt = now + std::chrono::duration_cast<TClock::duration>(std::chrono::duration<double>(*at));
    }
  };
  const auto output = [&](std::span<const std::uint8_t> report) {
    if (report.empty()) return;
    log.Line("out " + Hex(report));
    if (!scriptStart && !o.FromSignal) startScript();
    const bool rumbled = model.Rumble();
    model.HandleOutput(report);
    if (model.Rumble() == rumbled) return;
    log.Line(model.Rumble() ? "rumble on" : "rumble off");
    if (model.Rumble() && !o.NotifyRumble.empty()) {
      if (!rumbleNotice.is_open()) rumbleNotice.open(o.NotifyRumble, std::ios::app);
      rumbleNotice << "rumble " << ++rumbles << std::endl;
    }
  };

  btremote::THciEvents events{
      .LinkUp = [&](const btremote::TAddress& peer) { log.Line("link " + btremote::Text(peer)); },
      .LinkDown = [&](std::uint8_t reason) { log.Line("unlink " + std::to_string(reason)); },
      .ChannelOpen =
          [&](std::uint16_t psm) {
            log.Line("open " + Psm(psm));
            // What the model would have sent before is lost.
            if (psm == kInterruptPsm) model.DiscardDue(TClock::now());
          },
      .ChannelRefused = [&](std::uint16_t psm, std::uint16_t result) {
        log.Line("refused " + Psm(psm) + " " + std::to_string(result));
      },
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
              log.Line("note control " + Hex(data));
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
  if (!o.Ready.empty()) {
    {
      std::ofstream out(o.Ready + ".part", std::ios::trunc);
      out << btremote::Text(hci.Address()) << '\n';
    }
    std::filesystem::rename(o.Ready + ".part", o.Ready);
  }

  bool running = true;
  while (running) {
    TTime now = TClock::now();
    if (vanishAt && now >= *vanishAt) {
      vanishAt.reset();
      log.Line("vanish");
      hci.Drop();
    }
    for (const std::string& done : extensions.Apply(model, now)) log.Line(done);
    if (hci.Open(kInterruptPsm)) {
      while (auto report = model.TakeDueInput(now)) {
        std::vector<std::uint8_t> frame{kDataInput};
        frame.insert(frame.end(), report->begin(), report->end());
        if (hci.Send(kInterruptPsm, frame)) ++inputs;
        if (o.LogInputs) log.Line("in " + Hex(*report));
      }
    }

    std::optional<TTime> wake;
    if (hci.Open(kInterruptPsm)) wake = model.NextDueTime();
    if (vanishAt && (!wake || *vanishAt < *wake)) wake = vanishAt;
    if (const auto next = extensions.Next(); next && (!wake || *next < *wake)) wake = next;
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
          if (o.FromSignal && !scriptStart) startScript();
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
  log.Line("exit inputs=" + std::to_string(inputs));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const TOptions options = ParseOptions(argc, argv);
  try {
    return Run(options);
  } catch (const std::exception& e) {
    std::cerr << "bt_wiimote: " << e.what() << "\n";
    return 1;
  }
}
