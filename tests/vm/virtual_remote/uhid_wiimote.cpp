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
// write and read at 0xA4xxxx and 0xA6xxxx is a "kout" line, whoever sent it. Every other output report is an "out" line. "connect"
// comes before the first "out" line. "rumble on" and "rumble off" follow
// the motor as every output report sets it, whoever sent it.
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
#include <linux/input.h>
#include <memory>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <kyrrowen/remote/wm_device_ids.h>
#include "tests/sim/remote_model.h"
#include "tests/vm/virtual_remote/remote_script.h"
#include "tests/vm/virtual_remote/report_descriptor.h"
#include "tests/vm/virtual_remote/uhid_device.h"

namespace {

using wmsim::TClock;
using wmsim::TTime;

constexpr std::chrono::seconds kNodeWait{10};
// A motor off for less than this and on again is one pulse, cut short by
// another writer and put back (a pulse step is 10 ms; more under load).
constexpr std::chrono::milliseconds kPulseCut{50};

// The kernel's own Wii Remote driver is loaded, and so binds this remote.
bool KernelDriverLoaded() { return std::filesystem::exists("/sys/module/hid_wiimote"); }

// A report the kernel's driver sends by itself (see the log above).
bool KernelDriversOwn(std::span<const std::uint8_t> r, bool connected) {
  if (r.size() < 2) return false;
  switch (r[0]) {
    case 0x15: return !connected && r[1] == 0x00;
    case 0x11: return !connected;
    case 0x12: return r.size() >= 3 && r[1] == 0x00 && r[2] == 0x30;
    case 0x16:
    case 0x17: return r.size() >= 3 && r[1] == 0x04 && (r[2] == 0xA4 || r[2] == 0xA6);
    default: return false;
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
  std::string Log;
  std::string Ready;
  std::string Script;
  bool FromStart = false;
  std::optional<std::uint8_t> Battery;
  std::optional<std::array<std::uint8_t, 3>> Accel;
  std::uint16_t Product = wm::kWiimoteProductId;
  std::optional<std::uint32_t> SecondProduct;
  bool LogInputs = false;
  std::string NotifyRumble;
  std::string Uhid = "/dev/uhid";
};

[[noreturn]] void Usage(const std::string& problem) {
  std::cerr << "uhid_wiimote: " << problem << "\n"
            << "usage: uhid_wiimote --log FILE [--ready FILE] [--script TEXT | --script-file FILE]\n"
            << "         [--from connect|start] [--battery N] [--accel X,Y,Z] [--product PID]\n"
            << "         [--second-device PID] [--log-inputs] [--notify-rumble PATH] [--uhid PATH]\n"
            << "       uhid_wiimote --now\n";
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

double Seconds(TTime t) { return std::chrono::duration<double>(t.time_since_epoch()).count(); }

TOptions ParseOptions(int argc, char** argv) {
  TOptions o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) Usage(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--now") {
      std::printf("%.6f\n", Seconds(TClock::now()));
      std::exit(0);
    } else if (arg == "--log") {
      o.Log = value();
    } else if (arg == "--ready") {
      o.Ready = value();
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
      if (from != "connect" && from != "start") Usage("--from takes connect or start");
      o.FromStart = from == "start";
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
    } else if (arg == "--product") {
      const auto product = Integer(value(), 0xFFFF);
      if (product != wm::kWiimoteProductId && product != wm::kWiimotePlusProductId) {
        Usage("--product takes 0x0306 or 0x0330");
      }
      o.Product = static_cast<std::uint16_t>(product);
    } else if (arg == "--second-device") {
      o.SecondProduct = static_cast<std::uint32_t>(Integer(value(), 0xFFFF));
    } else if (arg == "--log-inputs") {
      o.LogInputs = true;
    } else if (arg == "--notify-rumble") {
      o.NotifyRumble = value();
    } else if (arg == "--uhid") {
      o.Uhid = value();
    } else {
      Usage("unknown option " + arg);
    }
  }
  if (o.Log.empty()) Usage("--log is required");
  return o;
}

class TLog {
 public:
  explicit TLog(const std::string& path) : FOut(path, std::ios::trunc) {
    if (!FOut) throw std::system_error(errno, std::generic_category(), "cannot write " + path);
  }
  void Line(TTime t, const std::string& what) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%.6f ", Seconds(t));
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

void WriteReadyFile(const std::string& path, const std::vector<std::string>& nodes) {
  const std::string temporary = path + ".part";
  {
    std::ofstream out(temporary, std::ios::trunc);
    for (const auto& node : nodes) out << node << '\n';
  }
  std::filesystem::rename(temporary, path);
}

// Blocks the stop signals and hands them out through a descriptor.
// (and the go signal, SIGUSR1).
class TStopSignals {
 public:
  TStopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGUSR1);
    sigprocmask(SIG_BLOCK, &set, nullptr);
    FFd = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    if (FFd < 0) throw std::system_error(errno, std::generic_category(), "signalfd");
  }
  ~TStopSignals() { ::close(FFd); }
  TStopSignals(const TStopSignals&) = delete;
  TStopSignals& operator=(const TStopSignals&) = delete;
  int Descriptor() const { return FFd; }
  // The next signal that came (0: none).
  int Take() const {
    signalfd_siginfo info{};
    return ::read(FFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info) ? static_cast<int>(info.ssi_signo) : 0;
  }

 private:
  int FFd = -1;
};

// Tells whoever listens at `path` that the motor started; opened at the
// first use, since opening a FIFO waits for its reader.
class TRumbleNotice {
 public:
  explicit TRumbleNotice(std::string path) : FPath(std::move(path)) {}
  void Started(int count) {
    if (FPath.empty()) return;
    if (!FOut.is_open()) FOut.open(FPath, std::ios::app);
    FOut << "rumble " << count << std::endl;
  }

 private:
  std::string FPath;
  std::ofstream FOut;
};

int Run(const TOptions& o) {
  const vremote::TRemoteScript script = vremote::TRemoteScript::Parse(o.Script);
  TLog log(o.Log);
  TStopSignals stop;

  wmsim::TRemoteModel model;
  if (o.Battery) model.SetBattery(*o.Battery);
  wmsim::TSample rest = model.SampleAt(TClock::now());
  if (o.Accel) rest.Accel = *o.Accel;
  model.SetSample(rest);

  const std::string uniq = "kyrrowen-" + std::to_string(::getpid());
  // The names the two models give over Bluetooth.
  const char* const name = o.Product == wm::kWiimotePlusProductId ? "Nintendo RVL-CNT-01-TR" : "Nintendo RVL-CNT-01";
  vremote::TUhidDevice remote({.Name = name,
                               .Uniq = uniq,
                               .Bus = BUS_BLUETOOTH,
                               .Vendor = wm::kWiimoteVendorId,
                               .Product = o.Product,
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

  const auto after = [](TTime t, double seconds) {
    return t + std::chrono::duration_cast<TClock::duration>(std::chrono::duration<double>(seconds));
  };
  std::vector<vremote::TRemoteScript::TPart> parts = script.Parts(rest, model.Calibration());
  std::size_t part = 0;
  std::optional<TTime> scriptStart;
  std::optional<TTime> partStart;
  std::optional<TTime> waitingSince;
  int goes = 0;
  std::optional<TTime> vanishAt;
  vremote::TExtensionTimeline extensions;
  model.SetExtensionInput(vremote::ExtensionInput());
  const auto startScript = [&](TTime now) {
    scriptStart = now;
    partStart = now;
    model.SetScript(std::move(parts[0].Samples));
    extensions.Start(script, now);
    if (const auto at = script.VanishAt()) vanishAt = after(now, *at);
  };
  // The part's end, where the next wait is.
  const auto waitDue = [&]() -> std::optional<TTime> {
    if (!partStart || waitingSince || part + 1 >= parts.size()) return std::nullopt;
    return after(*partStart, parts[part + 1].From - parts[part].From);
  };
  const auto go = [&](TTime now) {
    --goes;
    ++part;
    log.Line(now, "go " + std::to_string(parts[part].From));
    if (vanishAt) *vanishAt += now - *waitingSince;
    extensions.Delay(now - *waitingSince);
    waitingSince.reset();
    partStart = now;
    model.SetScript(std::move(parts[part].Samples));
  };
  if (o.FromStart) startScript(created);
  const bool driverLoaded = KernelDriverLoaded();

  bool ready = false;
  int opens = 0;
  int rumbles = 0;
  std::optional<TTime> motorStopped;
  bool connected = false;
  bool driverProbed = false;
  TTime lastKernelOutput = created;
  TRumbleNotice notice(o.NotifyRumble);
  long inputs = 0;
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
        if (!o.Ready.empty()) WriteReadyFile(o.Ready, nodes);
        std::cout << "ready";
        for (const auto& node : nodes) std::cout << ' ' << node;
        std::cout << std::endl;
      } else if (now - created > kNodeWait) {
        std::cerr << (driverSettled ? "uhid_wiimote: no hidraw node appeared\n"
                                    : "uhid_wiimote: the kernel's driver did not make its start\n");
        return 1;
      }
    }

    if (!waitingSince) {
      for (const std::string& done : extensions.Apply(model, now)) log.Line(now, done);
    }
    if (const auto due = waitDue(); due && now >= *due) {
      waitingSince = now;
      log.Line(now, "wait " + std::to_string(parts[part + 1].From));
    }
    if (waitingSince && goes > 0) go(now);

    if (vanishAt && now >= *vanishAt) {
      remote.Destroy();
      log.Line(now, "vanish");
      break;
    }

    if (opens > 0) {
      while (auto report = model.TakeDueInput(now)) {
        if (remote.SendInput(*report)) ++inputs;
        if (o.LogInputs) log.Line(now, "in " + Hex(*report));
      }
    }

    // Sleep until the next report, the vanishing, the node's appearance or
    // an event from the kernel, whichever comes first.
    std::optional<TTime> wake;
    const auto sooner = [&wake](TTime t) {
      if (!wake || t < *wake) wake = t;
    };
    if (opens > 0) {
      if (const auto due = model.NextDueTime()) sooner(*due);
    }
    if (vanishAt && !waitingSince) sooner(*vanishAt);
    if (const auto due = waitDue()) sooner(*due);
    if (const auto next = extensions.Next(); next && !waitingSince) sooner(*next);
    if (!ready) sooner(now + std::chrono::milliseconds(10));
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
      for (int signal = stop.Take(); signal != 0; signal = stop.Take()) {
        if (signal == SIGUSR1) {
          ++goes;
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
          case K::Start: log.Line(now, "start"); break;
          case K::Stop: log.Line(now, "stop"); break;
          case K::Open:
            // Input sent before the node was opened is lost in the kernel;
            // so is what the model would have sent meanwhile.
            if (opens++ == 0) model.DiscardDue(now);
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
              if (!scriptStart) startScript(now);
            }
            log.Line(now, (kernels ? "kout " : "out ") + Hex(event->Data));
            const bool rumbled = model.Rumble();
            model.HandleOutput(event->Data);
            if (model.Rumble() != rumbled) {
              log.Line(now, model.Rumble() ? "rumble on" : "rumble off");
              if (!model.Rumble()) {
                motorStopped = now;
              } else if (!motorStopped || now - *motorStopped >= kPulseCut) {
                notice.Started(++rumbles);
              }
            }
            break;
          }
          case K::GetReport:
          case K::SetReport: remote.RefuseRequest(*event); break;
          case K::Other: break;
        }
      }
    }
  }
  log.Line(TClock::now(), "exit inputs=" + std::to_string(inputs));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const TOptions options = ParseOptions(argc, argv);
  try {
    return Run(options);
  } catch (const std::exception& e) {
    std::cerr << "uhid_wiimote: " << e.what() << "\n";
    return 1;
  }
}
