/*
 * Runs doctor::Watch on a simulated HID backend and compares the text it writes to a string
 * stream. The tests that connect set up one remote at kNode and pass a stop condition that
 * searches this same stream, so Watch ends once the wanted text is there or the deadline has
 * passed. The last test has a remote that cannot be opened. The second value of the output
 * argument chooses between plain lines and one line redrawn in place.
 */
#include "tools/doctor/watch.h"

#include <gtest/gtest.h>

#include <sstream>

#include "tests/sim/simulated_hid_backend.h"
#include "tests/support/watchdog.h"

namespace {

constexpr const char* kNode = "/dev/hidraw0";

TEST(Watch, PrintsTheLiveStateAsItChanges) {
  wmsim::TSimulatedHidBackend backend;
  wmsim::TRemoteModel& model = backend.AddRemote(kNode);
  model.SetBattery(77);
  wmsim::TSample sample;
  sample.Buttons = {0x00, 0x08};  // A
  // 128 reads as zero and 26 counts as one g: (154 - 128) / 26 gives x +1.00, (102 - 128) / 26
  // gives z -1.00.
  sample.Accel = {154, 128, 102};
  sample.IR[0] = wmsim::TIRPoint{512, 384, 3};
  model.SetSample(sample);

  wm::TwmMainThreadQueue queue;
  std::ostringstream out;
  const std::string wanted =
      "buttons: A  accel: x +1.00 y +0.00 z -1.00 g  IR: (512,384)  battery: 77  LEDs: - - - -\n";
  // The deadline only keeps a failing run from hanging; the searches after Watch returns decide
  // the result.
  const auto deadline = std::chrono::steady_clock::now() + wmtest::kGuard;
  const bool connected = doctor::Watch(
      kNode, backend, queue,
      [&] { return out.str().find(wanted) != std::string::npos || std::chrono::steady_clock::now() > deadline; },
      {out, false});

  EXPECT_TRUE(connected);
  const std::string text = out.str();
  EXPECT_TRUE(text.starts_with("watching /dev/hidraw0\n")) << text;
  EXPECT_NE(text.find(wanted), std::string::npos) << text;
  EXPECT_EQ(text.find('\r'), std::string::npos) << "not a terminal: no redraw in place";
  EXPECT_TRUE(model.IREnabled());
  EXPECT_EQ(model.IRMode(), 1);
  EXPECT_EQ(backend.Closes(kNode), 1);
}

TEST(Watch, ShowsAPluggedNunchuksDecodedStateInMode0x37) {
  wmsim::TSimulatedHidBackend backend;
  wmsim::TRemoteModel& model = backend.AddRemote(kNode);
  model.SetBattery(77);
  model.PlugExtension(wmsim::Nunchuk());
  wmsim::TExtensionInput input;
  // 0x20 prints as full deflection, -1.00, while the stick's y is left at its default and prints
  // +0.00. The extension's accelerometer has a finer scale than the remote's: 712 - 512 = 200
  // counts make +1.00 g.
  input.StickX = 0x20;
  input.Accel = {712, 512, 512};
  input.C = true;
  model.SetExtensionInput(input);

  wm::TwmMainThreadQueue queue;
  std::ostringstream out;
  const std::string wanted = "ext: Nunchuk stick -1.00 +0.00 accel x +1.00 y +0.00 z +0.00 g buttons: C\n";
  const auto deadline = std::chrono::steady_clock::now() + wmtest::kGuard;
  doctor::Watch(
      kNode, backend, queue,
      [&] { return out.str().find(wanted) != std::string::npos || std::chrono::steady_clock::now() > deadline; },
      {out, false});
  EXPECT_NE(out.str().find(wanted), std::string::npos) << out.str();
  EXPECT_EQ(model.ReportingMode(), 0x37);
  EXPECT_TRUE(model.ExtensionInitialised());
}

TEST(Watch, OnATerminalRedrawsOneLine) {
  wmsim::TSimulatedHidBackend backend;
  backend.AddRemote(kNode).SetBattery(9);
  wm::TwmMainThreadQueue queue;
  std::ostringstream out;
  const auto deadline = std::chrono::steady_clock::now() + wmtest::kGuard;
  // The space after the 9 ends the number, so a longer one that starts with 9 does not match.
  doctor::Watch(
      kNode, backend, queue,
      [&] { return out.str().find("battery: 9 ") != std::string::npos || std::chrono::steady_clock::now() > deadline; },
      {out, true});
  const std::string text = out.str();
  EXPECT_TRUE(text.starts_with("watching /dev/hidraw0 (Ctrl+C ends)\n\rbuttons: none")) << text;
  // The escape sequence erases from the cursor to the line's end, so a shorter state leaves
  // nothing of a longer one behind it.
  EXPECT_NE(text.find("battery: 9  LEDs: - - - -\x1b[K"), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("\x1b[K\n")) << text;
}

TEST(Watch, ARemoteThatDoesNotOpenIsReportedWithTheCause) {
  wmsim::TSimulatedHidBackend backend;
  backend.AddRemote(kNode);
  backend.SetOpenable(kNode, false);
  wm::TwmMainThreadQueue queue;
  std::ostringstream out;
  // The stop condition holds from the start, so false can only stand for the failed open, not for
  // a long wait.
  EXPECT_FALSE(doctor::Watch(kNode, backend, queue, [] { return true; }, {out, false}));
  EXPECT_EQ(out.str(), "problem: /dev/hidraw0: the library cannot connect (Permission denied)\n");
}

}  // namespace
