/*
 * Brings a Wii Remote from unpaired to usable over BlueZ's D-Bus calls, printing a line for each
 * step as it goes. Pair runs the steps in a fixed order: service, adapter, search and pairing,
 * trust, connect, device node. Each step relies on the ones before it, and a failed step prints
 * its problem with advice and ends the run with false. The remote is kept as a copy, because the
 * object list it came from is refilled while searching. PairCommand supplies the real bus client
 * and node access and turns the outcome into an exit status.
 */
#include "tools/doctor/pair.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <sstream>
#include <thread>

#include <unistd.h>

#include <kyrrowen/remote/linux/sysfs_uevent.h>
#include "tools/doctor/bluetooth_survey.h"
#include "tools/doctor/device_text.h"
#include "tools/doctor/report.h"
#include "tools/doctor/sysfs_text.h"

namespace doctor {
namespace {

namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;

// The longest sleep between two object lists during the search, so a remote is noticed about this
// long after BlueZ lists it.
constexpr std::chrono::milliseconds kPoll{200};
// A uevent file is a few hundred bytes; anything past this is not read.
constexpr std::size_t kUeventLimit = 4096;

const std::string kPermission = "org.freedesktop.DBus.Error.AccessDenied";

bool Is(const TBusError& e, std::string_view suffix) { return e.Name.ends_with(suffix); }

// Shortens BlueZ's names and keeps others whole: org.bluez.Error.Failed with the message "busy"
// gives "Failed: busy", and without a message just "Failed". The text comes from the bus, hence
// Printable.
std::string Why(const TBusError& e) {
  std::string name = e.Name;
  if (name.starts_with("org.bluez.Error.")) name = name.substr(std::strlen("org.bluez.Error."));
  return Printable(e.Message.empty() ? name : name + ": " + e.Message);
}

std::string Label(const TBluezDevice& d) { return RemoteLabel(d); }

// Fixed notation with one decimal: 3400 ms gives "3.4 s".
std::string Seconds(TClock::duration d) {
  std::ostringstream text;
  text.setf(std::ios::fixed);
  text.precision(1);
  text << std::chrono::duration<double>(d).count() << " s";
  return text.str();
}

// Writes the findings' lines.
class TSteps {
 public:
  TSteps(std::ostream& out, bool colour) : FOut(out), FColour(colour) {}
  void Ok(const std::string& text) { Line({TLevel::Ok, text, ""}); }
  void Note(const std::string& text, const std::string& advice) { Line({TLevel::Note, text, advice}); }
  // Returns false so that a failing step can print and leave Pair in one return statement.
  bool Problem(const std::string& text, const std::string& advice) {
    Line({TLevel::Problem, text, advice});
    return false;
  }
  // Flushed line by line, because a line such as the request to press SYNC must be seen before the
  // wait that follows it.
  void Line(const TFinding& f) { FOut << FormatFinding(f, FColour) << '\n' << std::flush; }
  std::ostream& Out() { return FOut; }

 private:
  std::ostream& FOut;
  bool FColour;
};

bool Permission(TSteps& s, const std::string& what, const TBusError& e) {
  return s.Problem(what + ": BlueZ refuses this user (" + Why(e) + ")",
                   "run it as a user of the desktop session (polkit lets that one) or as root");
}

// Stops the discovery this client started, whatever way the search ends.
class TDiscovery {
 public:
  TDiscovery(TBluezClient& client, std::string adapter) : FClient(client), FAdapter(std::move(adapter)) {}
  ~TDiscovery() { Stop(); }
  TDiscovery(const TDiscovery&) = delete;
  TDiscovery& operator=(const TDiscovery&) = delete;
  // The filter is set before discovery starts. FRunning becomes true only when StartDiscovery
  // succeeded, so Stop sends nothing for a search that never began.
  bool Start(TBusError& error) {
    if (!FClient.FilterBrEdr(FAdapter, error)) return false;
    FRunning = FClient.Call(FAdapter, kAdapterInterface, "StartDiscovery", TBluezClient::kShort, error);
    return FRunning;
  }
  // Can be called more than once: the flag is cleared before the call, so an explicit Stop
  // followed by the destructor sends a single StopDiscovery. Its failure is dropped, since the
  // pairing can go on without it.
  void Stop() {
    if (!FRunning) return;
    FRunning = false;
    TBusError ignored;
    FClient.Call(FAdapter, kAdapterInterface, "StopDiscovery", TBluezClient::kShort, ignored);
  }

 private:
  // Held by reference: the client must outlive this object, whose destructor may still call it.
  TBluezClient& FClient;
  std::string FAdapter;
  bool FRunning = false;
};

// The lambda takes unsigned char because std::tolower is undefined for negative char values.
std::string Lower(std::string s) {
  std::ranges::transform(s, s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// The hidraw node of the HID device with this Bluetooth address as its
// HID_UNIQ.
std::optional<fs::path> NodeOf(const TRoots& roots, const std::string& address) {
  // With an error code the iterator becomes the end iterator when the folder is missing, so a
  // system with no hidraw class yields no node instead of an exception.
  std::error_code ec;
  // Both sides are lowered, as the hex digits of the two addresses may differ in case.
  const std::string wanted = Lower(address);
  for (const auto& entry : fs::directory_iterator(roots.Sysfs / "class" / "hidraw", ec)) {
    // Without blocking, and a regular file only: a named pipe never holds it.
    std::string text;
    wm::THidError error;
    if (!wm::ReadSmallFile((entry.path() / "device" / "uevent").string(), kUeventLimit, text, error)) continue;
    const auto uevent = ParseUevent(text);
    const auto uniq = uevent.find("HID_UNIQ");
    // The sysfs entry's name is also the device's name: class/hidraw/hidraw3 gives hidraw3 under
    // roots.Dev. The first match wins.
    if (uniq != uevent.end() && Lower(uniq->second) == wanted) return roots.Dev / entry.path().filename();
  }
  return std::nullopt;
}

// The pointer leads into objects.Devices, so it holds only while that list is alive and unchanged.
// Null when the path is not listed.
const TBluezDevice* Find(const TBluezObjects& objects, const std::string& path) {
  const auto found = std::ranges::find(objects.Devices, path, &TBluezDevice::Path);
  return found == objects.Devices.end() ? nullptr : &*found;
}

}  // namespace

// Chooses by the error's name alone. Errors not listed here get the general advice at the end.
std::string PairAdvice(const TBusError& e) {
  if (Is(e, ".AuthenticationFailed")) {
    return "press the red SYNC button again and run kyrrowen-doctor --pair; if it fails again, BlueZ's wiimote plugin, "
           "which gives a Wii Remote its PIN, may be missing (bluetoothd run with --noplugin, or built without it)";
  }
  if (Is(e, ".AuthenticationCanceled") || Is(e, ".AuthenticationRejected")) {
    return "press the red SYNC button again and run kyrrowen-doctor --pair";
  }
  if (Is(e, ".AuthenticationTimeout") || Is(e, ".ConnectionAttemptFailed") || Is(e, ".NoReply") || Is(e, ".Timeout") ||
      Is(e, ".Failed")) {
    return "the remote did not answer: press the red SYNC button, keep it near the adapter and run "
           "kyrrowen-doctor --pair within 20 s";
  }
  if (Is(e, ".InProgress")) return "another program is pairing it: wait for it, then run kyrrowen-doctor --pair again";
  return "press the red SYNC button and run kyrrowen-doctor --pair again; pair it by hand with bluetoothctl if this "
         "goes on (README, Pair a remote)";
}

// The message is looked at before the general names: a Failed error that mentions
// profile-unavailable must get the input service advice, not the one for a remote that did not
// answer.
std::string ConnectAdvice(const TBusError& e) {
  if (e.Message.find("profile-unavailable") != std::string::npos || Is(e, ".NotAvailable")) {
    return "BlueZ has no input service for it: its input plugin is missing, or the remote gave no HID record";
  }
  if (e.Message.find("page-timeout") != std::string::npos || Is(e, ".NoReply") || Is(e, ".Timeout") ||
      Is(e, ".Failed")) {
    return "the remote did not answer: press 1 and 2 together on it (or SYNC) and run kyrrowen-doctor --pair again";
  }
  return "press 1 and 2 together on the remote and run kyrrowen-doctor --pair again";
}

bool Pair(TBluezClient* client, const TBusError& openError, const TNodeAccess& access, const TPairSettings& settings,
          std::ostream& stream) {
  TSteps s(stream, settings.Colour);

  // The service.
  if (!client) {
    // Without a client only openError is known, so this must come before the first call.
    return s.Problem("the system bus cannot be reached (" + Printable(openError.Message) + ")",
                     "the Bluetooth service needs D-Bus: start dbus, or run in a desktop session");
  }
  TBusError e;
  // Three causes are told apart: the bus refuses this user, the bus itself fails in some other
  // way, or the bus answers that nobody owns the service. Only the last one is cured by starting
  // bluetoothd.
  if (!client->ServiceRunning(e)) {
    if (Is(e, ".AccessDenied")) return Permission(s, "the system bus", e);
    if (!e.Name.ends_with(".ServiceUnknown")) {
      return s.Problem("the system bus does not answer (" + Why(e) + ")", "restart the computer, or dbus");
    }
    return s.Problem("the Bluetooth service (bluetoothd) is not running", "as root: systemctl start bluetooth");
  }
  TBluezObjects objects;
  if (!client->Objects(objects, e)) {
    if (Is(e, ".AccessDenied")) return Permission(s, "BlueZ's objects", e);
    return s.Problem("BlueZ does not list its adapters (" + Why(e) + ")", "as root: systemctl restart bluetooth");
  }
  s.Ok("the Bluetooth service is running");

  // 1. The adapter: present, not blocked, powered.
  if (objects.Adapters.empty()) {
    return s.Problem("BlueZ has no Bluetooth adapter",
                     "plug one in or switch it on in the computer's settings; `rfkill list` shows one that is blocked");
  }
  // The first adapter listed is used for all later steps. It is copied because the search refills
  // objects, which would leave a reference dangling.
  const TBluezAdapter adapter = objects.Adapters.front();
  const std::string name = AdapterName(adapter.Path);
  // Blocks are looked for before powering, as their advice is more exact than that of a failed
  // power-on. The hard block goes first: software cannot lift it, so rfkill unblock would not
  // help.
  for (const TRadio& radio : settings.Radios) {
    if (radio.Name != name) continue;
    if (radio.HardBlocked) {
      return s.Problem("adapter " + name + " is blocked by its switch (rfkill, hard)",
                       "switch the wireless or flight-mode switch of the computer on");
    }
    if (radio.SoftBlocked)
      return s.Problem("adapter " + name + " is blocked (rfkill)", "as root: rfkill unblock bluetooth");
  }
  if (!adapter.Powered) {
    if (!client->SetBool(adapter.Path, kAdapterInterface, "Powered", true, e)) {
      if (Is(e, ".AccessDenied") || Is(e, ".PermissionDenied") || Is(e, ".NotAuthorized")) {
        return Permission(s, "powering " + name, e);
      }
      // A block may show in the error's name or only in its message, so both are searched.
      if (Is(e, ".Blocked") || e.Message.find("Blocked") != std::string::npos) {
        return s.Problem("adapter " + name + " is blocked (rfkill): it cannot be powered",
                         "as root: rfkill unblock bluetooth");
      }
      return s.Problem("adapter " + name + " cannot be powered (" + Why(e) + ")",
                       "bluetoothctl power on; `rfkill list` shows a block");
    }
    s.Ok("adapter " + name + " (" + Printable(adapter.Address) + ") was off and is now powered");
  } else {
    s.Ok("adapter " + name + " (" + Printable(adapter.Address) + ") is powered");
  }

  // 2 and 3. A remote BlueZ paired already is only connected; else a search
  // for the first remote of a Wii Remote's name.
  std::optional<TBluezDevice> remote;
  // Only a paired remote on the chosen adapter counts; one paired with a second adapter is passed
  // over and the search runs.
  for (const TBluezDevice& d : objects.Devices) {
    if (d.Adapter == adapter.Path && d.Paired && IsWiimoteName(d.Name)) {
      remote = d;
      break;
    }
  }
  // Kept apart because the search fills remote too, and the advice for a failed connection depends
  // on which way it came.
  const bool pairedBefore = remote.has_value();
  if (remote) {
    s.Ok(Label(*remote) + " is paired already: only connecting it");
  } else {
    // The paths BlueZ knew before the search, so that devices it merely remembers can be told from
    // new ones.
    std::vector<std::string> before;
    for (const TBluezDevice& d : objects.Devices) before.push_back(d.Path);
    // Lives until the end of this block, so each early return below also stops the discovery.
    TDiscovery discovery(*client, adapter.Path);
    if (!discovery.Start(e)) {
      if (Is(e, ".AccessDenied") || Is(e, ".NotAuthorized")) return Permission(s, "the search", e);
      return s.Problem("the search for remotes does not start (" + Why(e) + ")",
                       "as root: systemctl restart bluetooth, then run kyrrowen-doctor --pair again");
    }
    const std::string seconds = std::to_string(settings.Search.count());
    s.Note(
        "searching for a Wii Remote for up to " + seconds + " s",
        "press the red SYNC button under the battery cover now (1 and 2 together also work for a Wii Remote, not for "
        "a Wii Remote Plus)");
    const auto start = TClock::now();
    const auto deadline = start + settings.Search;
    std::optional<TBluezDevice> other;  // of a Wii Remote's class, under another name
    // No real count is negative, so the first one is printed at once.
    long shown = -1;
    for (;;) {
      // Refills objects, so pointers or references into the earlier list do not survive this call.
      if (!client->Objects(objects, e)) {
        if (settings.Countdown) s.Out() << '\n';
        return s.Problem("BlueZ stopped answering during the search (" + Why(e) + ")",
                         "as root: systemctl restart bluetooth, then run kyrrowen-doctor --pair again");
      }
      for (const TBluezDevice& d : objects.Devices) {
        // A device listed before the search may be a leftover that is out of reach; it counts only
        // when Seen or Connected is set. A path that was not in the earlier list counts straight
        // away.
        const bool fresh = d.Seen || d.Connected || std::ranges::find(before, d.Path) == before.end();
        if (d.Adapter != adapter.Path || !fresh) continue;
        if (IsWiimoteName(d.Name)) {
          remote = d;
          break;
        }
        // Remembers the first near miss for the message below. The loop goes on, so a remote with
        // the right name still wins if it turns up later.
        if (!other && (d.Class == kWiimoteClass || d.Name.starts_with("Nintendo"))) other = d;
      }
      const auto now = TClock::now();
      // Tested after the list was read, so even a search of 0 s looks once. Past this line
      // deadline - now is positive, which the countdown and the sleep rely on.
      if (remote || now >= deadline) break;
      if (settings.Countdown) {
        // Rounded up, so 29.3 s left shows as 30 and the count ends at 1, not 0. Printed only on a
        // change, since the loop passes several times a second.
        const long left = static_cast<long>(std::chrono::ceil<std::chrono::seconds>(deadline - now).count());
        if (left != shown) s.Out() << "\r  " << left << " s left " << std::flush;
        shown = left;
      }
      // Does not sleep past the deadline: with 50 ms left it sleeps 50 ms, not 200.
      std::this_thread::sleep_for(std::min<TClock::duration>(kPoll, deadline - now));
    }
    // Blanks cover the countdown, and the last \r puts the next finding at the start of the line.
    if (settings.Countdown) s.Out() << "\r              \r" << std::flush;
    // Stopped here and not left to the destructor, which would run only after the pairing below.
    discovery.Stop();
    // A near miss gets its own message, because repeating the search would not help with a device
    // of another name.
    if (!remote && other) {
      return s.Problem(
          "found only " + Label(*other) +
              ", not named Nintendo RVL-CNT-01 or Nintendo RVL-CNT-01-TR: "
              "BlueZ gives the Wii Remote's PIN to those names only",
          "this is no remote that BlueZ pairs by itself: pair it by hand with bluetoothctl and the PIN its "
          "maker gives (README, Pair a remote), or use a Nintendo Wii Remote");
    }
    if (!remote) {
      return s.Problem("no Wii Remote found in " + seconds + " s",
                       "press the red SYNC button (it stays discoverable about 20 s), keep it near the adapter and run "
                       "kyrrowen-doctor --pair again");
    }
    s.Ok("found " + Label(*remote) + " after " + Seconds(TClock::now() - start));

    // 4. Pair: BlueZ's wiimote plugin gives the PIN by itself.
    if (!remote->Paired && !client->Call(remote->Path, kDeviceInterface, "Pair", settings.PairWait, e)) {
      // AlreadyExists means that BlueZ holds the pairing already, so it counts as success and the
      // steps go on.
      if (!Is(e, ".AlreadyExists")) {
        if (Is(e, ".AccessDenied") || Is(e, ".NotAuthorized")) return Permission(s, "pairing", e);
        return s.Problem("pairing with " + Label(*remote) + " failed (" + Why(e) + ")", PairAdvice(e));
      }
    }
    s.Ok("paired with " + Label(*remote));
  }

  // 5. Trusted: it may connect by itself when it wakes.
  if (!remote->Trusted) {
    if (!client->SetBool(remote->Path, kDeviceInterface, "Trusted", true, e)) {
      if (Is(e, ".AccessDenied") || Is(e, ".NotAuthorized")) return Permission(s, "trusting it", e);
      return s.Problem("trusting " + Label(*remote) + " failed (" + Why(e) + ")",
                       "bluetoothctl trust " + Printable(remote->Address) + ", then run kyrrowen-doctor --pair again");
    }
    s.Ok("trusted " + Label(*remote) + ": it may connect by itself when a button wakes it");
  } else {
    s.Ok(Label(*remote) + " is trusted");
  }

  // 6. Connect.
  if (!client->Call(remote->Path, kDeviceInterface, "Connect", settings.ConnectWait, e) &&
      !Is(e, ".AlreadyConnected")) {
    if (Is(e, ".AccessDenied") || Is(e, ".NotAuthorized")) return Permission(s, "connecting", e);
    // The copy in remote may be out of date by now, so a fresh list tells whether BlueZ still
    // counts the device as paired. If it does not, and the check of input.conf holds, the finding
    // about the missing pairing replaces the plain connect error.
    TBluezObjects now;
    const TBluezDevice* d = client->Objects(now, e) ? Find(now, remote->Path) : nullptr;
    if (d && !d->Paired && ClassicBondedOnlyAt(settings.InputConf)) {
      s.Line(NotPairedFinding(*d, true));
      return false;
    }
    std::string advice = ConnectAdvice(e);
    // The search never ran: another remote cannot have been found.
    if (pairedBefore) advice += "; to pair another remote instead: bluetoothctl remove " + Printable(remote->Address);
    return s.Problem("connecting " + Label(*remote) + " failed (" + Why(e) + ")", advice);
  }
  s.Ok("connected " + Label(*remote));

  // 7. The node.
  const auto nodeDeadline = TClock::now() + settings.NodeWait;
  // The node may appear some time after Connect has answered. NodeOf runs before the clock is
  // read, so a node already there is found even with a wait of 0 s.
  std::optional<fs::path> node;
  while (!(node = NodeOf(settings.Roots, remote->Address)) && TClock::now() < nodeDeadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!node) {
    return s.Problem(
        "no hidraw node appeared for " + Label(*remote) + " in " + std::to_string(settings.NodeWait.count()) + " s",
        "the kernel's HID over Bluetooth did not take it: as root, modprobe hidp (or uhid with "
        "UserspaceHID=true in input.conf), and see `dmesg`");
  }
  // Returns 0 or an errno value. A node that exists may still refuse this user, so only a
  // successful open makes the run a success.
  const int error = access.OpenReadWrite(*node);
  if (error != 0) {
    return s.Problem(node->string() + " does not open (" + std::strerror(error) + ")",
                     "run kyrrowen-doctor without --pair: it says why");
  }
  s.Ok(node->string() + " opens: Kyrrowen can use " + Label(*remote));
  return true;
}

// The waits for Pair, Connect and the node keep the defaults of TPairSettings; only the search
// time comes from the caller.
int PairCommand(const TRoots& roots, const std::filesystem::path& inputConf, const std::vector<TRadio>& radios,
                int searchSeconds, bool colour, std::ostream& out) {
  TBusError openError;
  // May be null; Pair then reports openError itself.
  const std::unique_ptr<TBluezClient> client = TBluezClient::Open(openError);
  const TPairSettings settings{.Search = std::chrono::seconds(searchSeconds),
                               .Roots = roots,
                               .InputConf = inputConf,
                               .Radios = radios,
                               .Colour = colour,
                               .Countdown = ::isatty(STDOUT_FILENO) == 1};
  const bool paired = Pair(client.get(), openError, SystemNodeAccess(), settings, out);
  out << (paired ? "result: the Wii Remote is paired and its node opens\n" : "result: no Wii Remote was paired\n");
  return paired ? 0 : 1;
}

}  // namespace doctor
