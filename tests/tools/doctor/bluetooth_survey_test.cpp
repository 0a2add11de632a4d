/*
 * Hands made-up text and hand-filled facts to the doctor's Bluetooth code and compares the
 * answers. The setting in input.conf and the remote's name are plain yes or no questions;
 * BluetoothFindings takes a TBluetoothFacts and must return its findings in a fixed order and with
 * exact wording. A sentence reworded in the doctor therefore has to be reworded here too.
 */
#include "tools/doctor/bluetooth_survey.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using doctor::TLevel;

TEST(ClassicBondedOnlyTest, ReadsGeneralSectionOnly) {
  struct TCase {
    const char* Text;
    bool Expected;
  };
  // The answer is true unless [General] sets the key to false. Blanks around key and value and a
  // trailing \r do not count, the later of two settings wins, and a value such as maybe, or a key
  // without =, leaves the default.
  const TCase cases[] = {
      {"", true},
      {"[General]\n#ClassicBondedOnly=false\n", true},
      {"[General]\nClassicBondedOnly=false\n", false},
      {"[General]\n  ClassicBondedOnly = false  \r\n", false},
      {"[General]\nClassicBondedOnly=true\n", true},
      {"[General]\nClassicBondedOnly=false\nClassicBondedOnly=true\n", true},
      {"[Other]\nClassicBondedOnly=false\n", true},
      {"[General]\nUserspaceHID=true\n[Other]\nClassicBondedOnly=false\n", true},
      {"[General]\nClassicBondedOnly=maybe\n", true},
      {"[General]\nClassicBondedOnly", true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(doctor::ClassicBondedOnly(c.Text), c.Expected);
  }
}

// The match is exact: another suffix or a change of case is enough to be refused.
TEST(WiimoteNameTest, OnlyTheTwoNames) {
  EXPECT_TRUE(doctor::IsWiimoteName("Nintendo RVL-CNT-01"));
  EXPECT_TRUE(doctor::IsWiimoteName("Nintendo RVL-CNT-01-TR"));
  EXPECT_FALSE(doctor::IsWiimoteName("Nintendo RVL-CNT-01-UC"));
  EXPECT_FALSE(doctor::IsWiimoteName("nintendo rvl-cnt-01"));
  EXPECT_FALSE(doctor::IsWiimoteName(""));
}

doctor::TBluezDevice Remote(bool paired, bool trusted, bool connected) {
  doctor::TBluezDevice d;
  d.Path = "/org/bluez/hci0/dev_00_1F_32_AA_BB_CC";
  d.Adapter = "/org/bluez/hci0";
  d.Address = "00:1F:32:AA:BB:CC";
  d.Name = "Nintendo RVL-CNT-01";
  d.Paired = paired;
  d.Trusted = trusted;
  d.Connected = connected;
  return d;
}

// An unreachable bus ends the report at one finding that quotes the error's message; once the bus
// is reached, the error's name tells that the service is missing. ASSERT_EQ on the size stops the
// test before an empty vector is indexed.
TEST(BluetoothFindingsTest, ServiceAndBus) {
  doctor::TBluetoothFacts noBus;
  noBus.Error = {"errno", "No such file or directory"};
  const auto bus = doctor::BluetoothFindings(noBus);
  ASSERT_EQ(bus.size(), 1u);
  EXPECT_EQ(bus[0].Text, "the system bus cannot be reached (No such file or directory)");

  doctor::TBluetoothFacts noService;
  noService.BusReached = true;
  noService.Error = {"org.freedesktop.DBus.Error.ServiceUnknown", ""};
  const auto service = doctor::BluetoothFindings(noService);
  ASSERT_EQ(service.size(), 1u);
  EXPECT_EQ(service[0].Level, TLevel::Problem);
  EXPECT_EQ(service[0].Text, "the Bluetooth service (bluetoothd) is not running");
  EXPECT_EQ(service[0].Advice, "as root: systemctl start bluetooth");
}

TEST(BluetoothFindingsTest, AdaptersAndRemotes) {
  struct TCase {
    const char* What;
    doctor::TBluezDevice Device;
    bool ClassicBondedOnly;
    TLevel Level;
    std::string Text;
  };
  // The flags are paired, trusted, connected. The last two rows share Remote(false, false, true)
  // and differ in ClassicBondedOnly alone: true makes the finding a Problem, false a Note.
  const TCase cases[] = {
      {"all well", Remote(true, true, true), true, TLevel::Ok,
       "BlueZ knows Nintendo RVL-CNT-01 (00:1F:32:AA:BB:CC): paired, trusted, connected"},
      {"asleep", Remote(true, true, false), true, TLevel::Note,
       "BlueZ knows Nintendo RVL-CNT-01 (00:1F:32:AA:BB:CC): paired, trusted, not connected"},
      {"not trusted", Remote(true, false, true), true, TLevel::Note,
       "BlueZ knows Nintendo RVL-CNT-01 (00:1F:32:AA:BB:CC): paired, not trusted, connected"},
      {"refused", Remote(false, false, true), true, TLevel::Problem,
       "Nintendo RVL-CNT-01 (00:1F:32:AA:BB:CC) is connected but not paired: BlueZ refuses the input connection of "
       "a remote that is not paired (ClassicBondedOnly=true in /etc/bluetooth/input.conf, or by default)"},
      {"not paired, taken", Remote(false, false, true), false, TLevel::Note,
       "Nintendo RVL-CNT-01 (00:1F:32:AA:BB:CC) is not paired: it will not come back by itself after it went away"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    doctor::TBluetoothFacts f;
    f.BusReached = true;
    f.ServiceRunning = true;
    f.Adapters = {{"/org/bluez/hci0", "00:AA:01:00:00:00", true}, {"/org/bluez/hci1", "00:AA:01:00:00:01", false}};
    f.Remotes = {c.Device};
    f.ClassicBondedOnly = c.ClassicBondedOnly;
    const auto findings = doctor::BluetoothFindings(f);
    // One finding for the service, one for each of the two adapters in the order given, one for
    // the remote.
    ASSERT_EQ(findings.size(), 4u);
    EXPECT_EQ(findings[0].Text, "the Bluetooth service is running");
    EXPECT_EQ(findings[1].Text, "BlueZ's adapter hci0 (00:AA:01:00:00:00) is powered");
    EXPECT_EQ(findings[2].Level, TLevel::Problem);
    EXPECT_EQ(findings[2].Text, "BlueZ's adapter hci1 (00:AA:01:00:00:01) is off");
    EXPECT_EQ(findings[3].Level, c.Level);
    EXPECT_EQ(findings[3].Text, c.Text);
  }
}

TEST(BluetoothFindingsTest, RemoteNameWithControlBytesIsWrittenOut) {
  doctor::TBluezDevice d = Remote(true, true, true);
  // Control bytes must come out as visible text, 0x1b as the four characters \x1b, since a raw
  // escape sequence in a name would act on the terminal.
  d.Name = "Nintendo\x1b]0;owned\x07";
  EXPECT_EQ(doctor::RemoteLabel(d), "Nintendo\\x1b]0;owned\\x07 (00:1F:32:AA:BB:CC)");
}

}  // namespace
