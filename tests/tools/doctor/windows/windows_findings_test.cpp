// What the Windows side's facts mean: one line each, in the Linux doctor's
// form.
#include "tools/doctor/windows/windows_findings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/doctor/report.h"

namespace doctor {
namespace {

// Turns the findings into text in the order they come, Bluetooth first and HID after it. The tests
// compare the whole list, so a line too many fails as well as a missing one.
std::vector<std::string> Lines(const TBluetoothFacts& bluetooth, const THidListing& hid) {
  std::vector<std::string> lines;
  for (const TFinding& f : WindowsFindings(bluetooth, hid)) lines.push_back(FormatFinding(f, false));
  return lines;
}

// A connectable radio and no remotes. Used as it is, it also brings the line that Windows
// remembers no Wii Remote, so a case about something else has to add a remote.
TBluetoothFacts RadioOn() {
  TBluetoothFacts facts;
  facts.Radio = TRadioFacts{"host", {0x11, 0x22, 0x33, 0x44, 0x55, 0x66}, true};
  return facts;
}

// The three flags have the same type, so a swapped pair compiles and changes the meaning: first
// authenticated, then connected, then the HID service. The last field, the failure of the service
// query, stays empty.
TRememberedRemote Remote(bool authenticated, bool connected, bool hid) {
  return {"Nintendo RVL-CNT-01", {1, 2, 3, 4, 5, 6}, authenticated, connected, hid, {}};
}

const std::string kPair = "run kyrrowen-doctor --pair and press the remote's red SYNC button";
const std::string kRemotePath = R"(\\?\hid#vid_057e&pid_0306#1)";

TEST(WindowsFindings, AWorkingRemoteFromRadioToInterface) {
  TBluetoothFacts bluetooth = RadioOn();
  bluetooth.Remotes = {Remote(true, true, true)};
  THidListing hid;
  // The first interface belongs to another vendor. It gets a note and not a problem, and it does
  // not count as a remote.
  hid.Interfaces = {{R"(\\?\hid#vid_046d&pid_c52b#1)", true, 0x046D, 0xC52B}, {kRemotePath, true, 0x057E, 0x0306}};
  // The path is in both lists: Interfaces gives the vendor and product for the line, and Remotes
  // marks it as one that opens.
  hid.Remotes = {kRemotePath};
  EXPECT_EQ(
      Lines(bluetooth, hid),
      (std::vector<std::string>{
          "ok: Bluetooth radio host (66:55:44:33:22:11) is on",
          "ok: paired Nintendo RVL-CNT-01 (06:05:04:03:02:01): connected, HID service on",
          R"(note: HID interface 046D:C52B (not a Wii Remote): \\?\hid#vid_046d&pid_c52b#1)",
          "ok: HID interface 057E:0306 Wii Remote (RVL-CNT-01): " + kRemotePath + " opens for reading and writing",
      }));
}

TEST(WindowsFindings, EachProblemWithWhatToDo) {
  struct TCase {
    const char* name;
    TBluetoothFacts bluetooth;
    THidListing hid;
    std::vector<std::string> lines;
  };
  // Ends each case in which no interface of a remote was found. Only the case with an interface
  // that refuses to open goes without it, since there the interface exists.
  const std::string noInterface =
      "problem: no HID interface of a Wii Remote (vendor 057E, product 0306 or 0330) -> the Bluetooth lines above "
      "say why; connect the remote with 1 and 2, or " +
      kPair;
  // Without the functions nothing is known about the radio or the remotes, so this one line stands
  // for the whole Bluetooth side.
  TBluetoothFacts unbound;
  unbound.BindingFailure = "bthprops.cpl: error 126: Module not found.";
  TBluetoothFacts noRadio;
  noRadio.RadioFailure = "error 120: Call not implemented.";
  // The remote is in perfect order here: its own line still comes after the radio's problem, so
  // one does not hide the other.
  TBluetoothFacts off = RadioOn();
  off.Radio->Connectable = false;
  off.Remotes = {Remote(true, true, true)};
  // Connected and with its HID service on, but not authenticated. The missing PIN alone makes it a
  // problem, because Windows will forget such a pairing.
  TBluetoothFacts withoutPin = RadioOn();
  withoutPin.Remotes = {Remote(false, true, true)};
  TBluetoothFacts hidOff = RadioOn();
  hidOff.Remotes = {Remote(true, true, false)};
  // Not being connected is a note and no problem, unlike the two cases before it: a button press
  // on the remote is enough.
  TBluetoothFacts asleep = RadioOn();
  asleep.Remotes = {Remote(true, false, true)};
  THidListing refused;
  // 0330 is the other product number that counts as a Wii Remote, next to 0306 in the test above.
  refused.Interfaces = {{kRemotePath, true, 0x057E, 0x0330}};
  // The path is in Skipped and not in Remotes, so its line gives the code and text of the failed
  // open.
  refused.Skipped = {{kRemotePath, {5, "Access is denied."}}};
  THidListing noSetupApi;
  noSetupApi.InterfacesFailure = "error 13: The data is invalid.";
  // A skipped entry can also name a library. It gets its own line, in the same form as an
  // interface that does not open, after the line on the failed listing.
  noSetupApi.Skipped = {{"setupapi.dll", {126, "Module not found."}}};
  const std::vector<TCase> cases{
      {"no Bluetooth functions",
       unbound,
       {},
       {"problem: the Bluetooth functions cannot be had: bthprops.cpl: error 126: Module not found. -> Windows' "
        "Bluetooth support is missing or damaged: install the adapter's driver",
        noInterface}},
      {"no radio",
       noRadio,
       {},
       {"problem: no Bluetooth radio: error 120: Call not implemented. -> plug a Bluetooth adapter in, or switch "
        "Bluetooth on in Settings (Bluetooth & devices)",
        noInterface}},
      {"the radio is off",
       off,
       {},
       {"problem: Bluetooth radio host (66:55:44:33:22:11) takes no connections -> switch Bluetooth on in Settings",
        "ok: paired Nintendo RVL-CNT-01 (06:05:04:03:02:01): connected, HID service on", noInterface}},
      {"no remote remembered",
       RadioOn(),
       {},
       {"ok: Bluetooth radio host (66:55:44:33:22:11) is on", "problem: Windows remembers no Wii Remote -> " + kPair,
        noInterface}},
      {"paired without a PIN",
       withoutPin,
       {},
       {"ok: Bluetooth radio host (66:55:44:33:22:11) is on",
        "problem: paired Nintendo RVL-CNT-01 (06:05:04:03:02:01) was paired without its PIN, so Windows forgets it "
        "-> remove it in Settings, then " +
            kPair,
        noInterface}},
      {"its HID service off",
       hidOff,
       {},
       {"ok: Bluetooth radio host (66:55:44:33:22:11) is on",
        "problem: paired Nintendo RVL-CNT-01 (06:05:04:03:02:01) has its HID service switched off -> " + kPair,
        noInterface}},
      {"not connected",
       asleep,
       {},
       {"ok: Bluetooth radio host (66:55:44:33:22:11) is on",
        "note: paired Nintendo RVL-CNT-01 (06:05:04:03:02:01) is not connected -> press 1 and 2 on the remote to "
        "connect it",
        noInterface}},
      {"the interface refuses to open",
       asleep,
       refused,
       {"ok: Bluetooth radio host (66:55:44:33:22:11) is on",
        "note: paired Nintendo RVL-CNT-01 (06:05:04:03:02:01) is not connected -> press 1 and 2 on the remote to "
        "connect it",
        "problem: " + kRemotePath +
            " cannot be opened: error 5: Access is denied. -> close other programs that hold "
            "the remote, or press 1 and 2 to connect it again"}},
      {"no SetupAPI",
       RadioOn(),
       noSetupApi,
       {"ok: Bluetooth radio host (66:55:44:33:22:11) is on", "problem: Windows remembers no Wii Remote -> " + kPair,
        "problem: the HID interfaces cannot be listed: error 13: The data is invalid. -> restart the computer; if "
        "that does not help, Windows' HID support is damaged",
        "problem: setupapi.dll cannot be opened: error 126: Module not found. -> close other programs that hold the "
        "remote, or press 1 and 2 to connect it again",
        noInterface}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The trace names the case, since all of them fail at this one line.
    EXPECT_EQ(Lines(c.bluetooth, c.hid), c.lines);
  }
}

}  // namespace
}  // namespace doctor
