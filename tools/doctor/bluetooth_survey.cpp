/*
 * Turns what BlueZ and its input.conf report into findings: a level, a text and a next step.
 * SurveyBluetooth gathers a TBluetoothFacts, stopping at the first bus step that fails;
 * BluetoothFindings then words those facts without asking the bus again. BusReached and
 * ServiceRunning record how far the survey got, so they are tested in that order before the
 * adapters and remotes mean anything. SystemBluetoothFindings joins the two stages over a client
 * it opens itself.
 */
#include "tools/doctor/bluetooth_survey.h"

#include <kyrrowen/remote/linux/sysfs_uevent.h>
#include "tools/doctor/device_text.h"

namespace doctor {
namespace {

// Narrows the view without copying, so the result lives as long as the text behind it. '\r' is
// stripped at the end, which lets a file with CRLF line ends parse like any other.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string RemoteLabel(const TBluezDevice& d) {
  return (d.Name.empty() ? std::string("a remote") : Printable(d.Name)) + " (" + Printable(d.Address) + ")";
}

bool IsWiimoteName(std::string_view name) { return name == "Nintendo RVL-CNT-01" || name == "Nintendo RVL-CNT-01-TR"; }

// Scans line by line and keeps the last recognised value: "ClassicBondedOnly=true" followed by
// "ClassicBondedOnly=0" under [General] gives false.
bool ClassicBondedOnly(std::string_view text) {
  bool value = true;
  bool general = false;
  std::size_t at = 0;
  // With <=, a text ending in a newline yields one more empty line, which is skipped. The loop
  // still ends, because the last line sets at to size + 1: for a 5-byte text without a newline,
  // end is 5 and at becomes 6.
  while (at <= text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = Trim(text.substr(at, end - at));
    at = end + 1;
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;
    if (line.front() == '[') {
      // Any other section header switches this off again, so the same key in another section is
      // ignored. The match is exact, case included.
      general = line == "[General]";
      continue;
    }
    const std::size_t equals = line.find('=');
    if (!general || equals == std::string_view::npos || Trim(line.substr(0, equals)) != "ClassicBondedOnly") continue;
    const std::string_view v = Trim(line.substr(equals + 1));
    // A value in neither list, such as "False" or an empty one, leaves the earlier value standing.
    if (v == "false" || v == "no" || v == "off" || v == "0") value = false;
    if (v == "true" || v == "yes" || v == "on" || v == "1") value = true;
  }
  return value;
}

bool ClassicBondedOnlyAt(const std::filesystem::path& path) {
  // Without blocking, and a regular file only: a named pipe never holds it.
  constexpr std::size_t kConfLimit = 64 * 1024;
  std::string text;
  wm::THidError error;
  // A file that cannot be read counts like one without the key, and the reason in error is
  // dropped.
  if (!wm::ReadSmallFile(path.string(), kConfLimit, text, error)) return true;
  return ClassicBondedOnly(text);
}

std::string AdapterName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

TBluetoothFacts SurveyBluetooth(TBluezClient* client, const TBusError& openError,
                                const std::filesystem::path& inputConf) {
  TBluetoothFacts facts;
  // Read before the bus is tried, so the facts carry this setting even when the survey stops
  // early.
  facts.ClassicBondedOnly = ClassicBondedOnlyAt(inputConf);
  if (!client) {
    facts.Error = openError;
    return facts;
  }
  facts.BusReached = true;
  if (!client->ServiceRunning(facts.Error)) return facts;
  TBluezObjects objects;
  if (!client->Objects(objects, facts.Error)) return facts;
  // Set only after Objects has answered. A refusal there leaves it false with facts.Error filled,
  // which is how BluetoothFindings reaches its AccessDenied branch although org.bluez has an
  // owner.
  facts.ServiceRunning = true;
  facts.Adapters = objects.Adapters;
  for (const TBluezDevice& d : objects.Devices) {
    // A remote BlueZ has not asked for its name yet is told by its class.
    if (IsWiimoteName(d.Name) || (d.Name.empty() && d.Class == kWiimoteClass)) facts.Remotes.push_back(d);
  }
  return facts;
}

TFinding NotPairedFinding(const TBluezDevice& remote, bool classicBondedOnly) {
  if (classicBondedOnly) {
    // A problem here, because the remote is refused outright; without the setting the same state
    // is a mere note, since the remote can still connect.
    return {TLevel::Problem,
            RemoteLabel(remote) + (remote.Connected ? " is connected but not paired" : " is not paired") +
                ": BlueZ refuses the input connection of a remote that is not paired (ClassicBondedOnly=true in " +
                kInputConf + ", or by default)",
            "pair it: kyrrowen-doctor --pair, and press the red SYNC button"};
  }
  return {TLevel::Note, RemoteLabel(remote) + " is not paired: it will not come back by itself after it went away",
          "pair it: kyrrowen-doctor --pair, and press the red SYNC button"};
}

std::vector<TFinding> BluetoothFindings(const TBluetoothFacts& f) {
  std::vector<TFinding> out;
  if (!f.BusReached) {
    out.push_back({TLevel::Problem, "the system bus cannot be reached (" + Printable(f.Error.Message) + ")",
                   "the Bluetooth service needs D-Bus: start dbus, or run in a desktop session"});
    return out;
  }
  if (!f.ServiceRunning) {
    // The decision rests on the D-Bus error name, which the client passes on unchanged; the
    // message is for display.
    if (f.Error.Name == "org.freedesktop.DBus.Error.AccessDenied") {
      out.push_back({TLevel::Problem, "BlueZ does not answer this user (" + Printable(f.Error.Message) + ")",
                     "run it as a user of the desktop session"});
    } else {
      out.push_back(
          {TLevel::Problem, "the Bluetooth service (bluetoothd) is not running", "as root: systemctl start bluetooth"});
    }
    return out;
  }
  out.push_back({TLevel::Ok, "the Bluetooth service is running", ""});
  for (const TBluezAdapter& a : f.Adapters) {
    if (a.Powered) {
      out.push_back(
          {TLevel::Ok, "BlueZ's adapter " + AdapterName(a.Path) + " (" + Printable(a.Address) + ") is powered", ""});
    } else {
      out.push_back({TLevel::Problem,
                     "BlueZ's adapter " + AdapterName(a.Path) + " (" + Printable(a.Address) + ") is off",
                     "bluetoothctl power on (kyrrowen-doctor --pair does it too)"});
    }
  }
  for (const TBluezDevice& d : f.Remotes) {
    // The tests run from pairing to trust to connection, and the first one missing chooses the
    // advice. A remote that is paired and connected but not trusted therefore still gets a note.
    if (!d.Paired) {
      out.push_back(NotPairedFinding(d, f.ClassicBondedOnly));
      continue;
    }
    const std::string state = std::string("paired, ") + (d.Trusted ? "trusted, " : "not trusted, ") +
                              (d.Connected ? "connected" : "not connected");
    if (!d.Trusted) {
      out.push_back({TLevel::Note, "BlueZ knows " + RemoteLabel(d) + ": " + state,
                     "it will not connect by itself: bluetoothctl trust " + Printable(d.Address) +
                         ", or kyrrowen-doctor --pair"});
    } else if (!d.Connected) {
      out.push_back(
          {TLevel::Note, "BlueZ knows " + RemoteLabel(d) + ": " + state, "press a button on the remote to connect it"});
    } else {
      out.push_back({TLevel::Ok, "BlueZ knows " + RemoteLabel(d) + ": " + state, ""});
    }
  }
  return out;
}

std::vector<TFinding> SystemBluetoothFindings(const std::filesystem::path& inputConf) {
  TBusError openError;
  const std::unique_ptr<TBluezClient> client = TBluezClient::Open(openError);
  // client owns the connection until the return, so the raw pointer stays valid throughout the
  // survey. When Open failed it is null, and openError says why.
  return BluetoothFindings(SurveyBluetooth(client.get(), openError, inputConf));
}

}  // namespace doctor
