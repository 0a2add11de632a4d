/*
 * Probes a simulated remote and compares the findings as the lines a user would read. A remote
 * that opens gives three, in a fixed order: status, calibration, extension; one that does not open
 * gives a single problem. Faults are injected in the backend by refusing chosen output reports or
 * the open itself. Tests that expect replies use the long guard time, those that wait in vain the
 * short one.
 */
#include "tools/doctor/probe.h"

#include <gtest/gtest.h>

#include "tests/sim/simulated_hid_backend.h"
#include "tests/support/watchdog.h"
#include "tools/doctor/report.h"

namespace {

constexpr const char* kNode = "/dev/hidraw0";
// How long the probe waits when a reply is meant to stay away.
constexpr std::chrono::milliseconds kShortWait{50};

std::vector<std::string> Lines(const std::vector<doctor::TFinding>& findings) {
  std::vector<std::string> lines;
  for (const auto& f : findings) lines.push_back(doctor::FormatFinding(f, false));
  return lines;
}

TEST(Probe, ShowsTheStatusReplyAndTheCalibration) {
  wmsim::TSimulatedHidBackend backend;
  wmsim::TRemoteModel& model = backend.AddRemote(kNode);
  model.SetBattery(77);
  // The first three bytes are the zero g values and the last three the one g values; the 0 between
  // them does not appear in the line.
  model.SetCalibration({120, 121, 122, 0, 150, 151, 152});
  // The LED bits are the high half of the second byte: 0x50 gives 5, bits 0 and 2, hence "1 - 3
  // -". The probe must report them as they stand.
  model.HandleOutput(std::vector<std::uint8_t>{0x11, 0x50});  // LEDs 1 and 3, as another program left them

  const auto lines = Lines(doctor::Probe(kNode, backend, wmtest::kGuard));
  EXPECT_EQ(lines, (std::vector<std::string>{"ok: /dev/hidraw0: status reply: battery 77, LEDs 1 - 3 -",
                                             "ok: /dev/hidraw0: calibration: zero g 120 121 122, one g 150 151 152",
                                             "ok: /dev/hidraw0: extension: none"}));
  EXPECT_EQ(backend.Closes(kNode), 1) << "the probe leaves the remote closed";
}

TEST(Probe, SaysWhichReplyStayedAway) {
  wmsim::TSimulatedHidBackend backend;
  backend.AddRemote(kNode);
  // Reports that the filter picks fail with an input/output error. Only those starting with 0x15,
  // the status request, are hit, so the calibration below still arrives.
  backend.SetWriteFilter(kNode, [](std::span<const std::uint8_t> r) { return r[0] == 0x15; });
  const auto lines = Lines(doctor::Probe(kNode, backend, kShortWait));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(
      lines[0].starts_with("problem: /dev/hidraw0: no status reply within 50 ms (last error: Input/output error) -> "))
      << lines[0];
  EXPECT_TRUE(lines[0].ends_with("-> connect the remote again (press 1 and 2), then run kyrrowen-doctor --probe again"))
      << lines[0];
  // One lost reply must not stop the later steps. The values are the ones the model holds when a
  // test sets none.
  EXPECT_EQ(lines[1], "ok: /dev/hidraw0: calibration: zero g 128 128 128, one g 154 154 154");
}

TEST(Probe, TellsAnEmptyCalibrationFromAMissingOne) {
  wmsim::TSimulatedHidBackend backend;
  // Here a reply does come, but with zeros only, which must read differently from the missing
  // reply further down.
  backend.AddRemote(kNode).SetCalibration({});
  auto lines = Lines(doctor::Probe(kNode, backend, wmtest::kGuard));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1],
            "problem: /dev/hidraw0: the calibration reply holds only zeros -> the remote's memory gives no "
            "calibration: Kyrrowen cannot show its acceleration");

  // 0x17 is the memory read that fetches the calibration, so this time no reply comes at all.
  backend.SetWriteFilter(kNode, [](std::span<const std::uint8_t> r) { return r[0] == 0x17; });
  lines = Lines(doctor::Probe(kNode, backend, kShortWait));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(lines[1].starts_with(
      "problem: /dev/hidraw0: no calibration reply within 50 ms (last error: Input/output error) -> "))
      << lines[1];
}

TEST(Probe, NamesTheExtensionAndItsCalibration) {
  // The clone has the same id as the Nunchuk, and its defaults equal the values read from the real
  // one, so only "all 0xFF, defaults" tells the two lines apart. An unknown id is printed in hex
  // without calibration.
  const struct {
    const char* name;
    wmsim::TExtension extension;
    std::string line;
  } cases[] = {
      {"Nunchuk", wmsim::Nunchuk(),
       "ok: /dev/hidraw0: extension: Nunchuk (00 00 a4 20 00 00), calibration read: zero g 512 512 512, one g 712 "
       "712 712, stick x 32..128..224 y 32..128..224"},
      {"clone", wmsim::CloneNunchuk(),
       "ok: /dev/hidraw0: extension: Nunchuk (00 00 a4 20 00 00), calibration all 0xFF, defaults: zero g 512 512 "
       "512, one g 712 712 712, stick x 32..128..224 y 32..128..224"},
      {"Classic", wmsim::Classic(),
       "ok: /dev/hidraw0: extension: Classic Controller (00 00 a4 20 01 01), calibration read: left x 4..128..252 "
       "y 4..128..252, right x 8..128..248 y 8..128..248, triggers at rest 16 16"},
      {"inactive Motion Plus", wmsim::MotionPlus(),
       "ok: /dev/hidraw0: extension: Motion Plus (inactive) (00 00 a6 20 00 05)"},
      {"unknown", wmsim::Unknown({0x00, 0x00, 0xA4, 0x20, 0x01, 0x03}),
       "ok: /dev/hidraw0: extension: unknown (00 00 a4 20 01 03)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new backend for each case, so that no extension or remote is left over from the one
    // before.
    wmsim::TSimulatedHidBackend backend;
    backend.AddRemote(kNode).PlugExtension(c.extension);
    const auto lines = Lines(doctor::Probe(kNode, backend, wmtest::kGuard));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2], c.line);
  }
}

TEST(Probe, ANodeThatDoesNotOpenSendsNothingAndSaysWhy) {
  wmsim::TSimulatedHidBackend backend;
  backend.AddRemote(kNode);
  // The remote exists but its open is refused, so the probe ends with one finding instead of
  // three.
  backend.SetOpenable(kNode, false);
  EXPECT_EQ(Lines(doctor::Probe(kNode, backend, kShortWait)),
            (std::vector<std::string>{
                "problem: /dev/hidraw0: the library cannot connect (last error: Permission denied) -> run "
                "kyrrowen-doctor without --probe to see why"}));
  // Attempts are counted, not only successful writes, so even a failed try to send would show
  // here.
  EXPECT_TRUE(backend.WriteAttempts(kNode).empty());
}

}  // namespace
