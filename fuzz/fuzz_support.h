// What the fuzz targets share: a check that ends the run with a message the
// fuzzer keeps beside the input, and a component with every event assigned
// to handlers that look at what they are given.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include <kyrrowen/remote/wiimote.h>
#include <kyrrowen/remote/wm_report_factory.h>

namespace wmfuzz {

// Ends the run as a crash, so that the fuzzer saves the input.
inline void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

// What the component holds is in range after any report.
inline void CheckState(const wm::TCustomWiimote& wiimote) {
  Require(wiimote.IRCount() <= 4, "at most four IR points");
  for (int i = 0; i < wiimote.IRCount(); ++i) {
    const wm::TwmIRPoint& point = wiimote.IRPoints()[static_cast<std::size_t>(i)];
    Require(point.X >= 0 && point.X <= 1023 && point.Y >= 0 && point.Y <= 1023, "IR point within 0 to 1023");
    Require(wiimote.IRSizes()[static_cast<std::size_t>(i)] <= 15, "IR size within 0 to 15");
  }
  for (int axis = 0; axis < 3; ++axis) Require(std::isfinite(wiimote.Accel(axis)), "finite acceleration");
  Require(wiimote.Accel(3) == 0.0f && wiimote.Accel(-1) == 0.0f, "no acceleration beyond the three axes");
  const wm::TwmExtensionPort& ext = wiimote.Extension();
  const auto within = [](float v, float low, float high) { return v >= low && v <= high; };
  for (const float v : {ext.Nunchuk().StickX, ext.Nunchuk().StickY, ext.Classic().LeftX, ext.Classic().LeftY,
                        ext.Classic().RightX, ext.Classic().RightY}) {
    Require(within(v, -1.0f, 1.0f), "a stick within -1 to 1");
  }
  for (const float v : {ext.Classic().LeftTrigger, ext.Classic().RightTrigger}) {
    Require(within(v, 0.0f, 1.0f), "a trigger within 0 to 1");
  }
  for (std::size_t axis = 0; axis < 3; ++axis) {
    Require(std::isfinite(ext.Nunchuk().Accel[axis]), "finite Nunchuk acceleration");
    Require(ext.Nunchuk().Raw.Accel[axis] <= 1023, "10-bit Nunchuk acceleration");
    Require(std::isfinite(ext.MotionPlus().DegreesPerSecond[axis]), "finite angular speed");
    Require(ext.MotionPlus().Raw.Speed[axis] <= 16383, "14-bit angular speed");
  }
}

// Every event of `wiimote` assigned; each checks its argument. Main thread.
inline void AssignEveryEvent(wm::TWiimote& wiimote) {
  const auto known = [](wm::TwmButton button) {
    Require(static_cast<int>(button) >= 0 && static_cast<int>(button) < wm::kButtonCount, "a known button");
  };
  const auto sender = [&wiimote](wm::TObject& object) { Require(&object == &wiimote, "the component is the sender"); };
  wiimote.OnNewReport = [](const wm::TwmReport& report) {
    Require(wm::ClassForId(report.GetByte(0)) != nullptr, "a report of a known class");
  };
  wiimote.OnStatus = sender;
  wiimote.OnConnected = sender;
  wiimote.OnDisconnected = sender;
  wiimote.OnButtonDown = known;
  wiimote.OnButtonUp = known;
  wiimote.OnButtonIsDown = known;
  const auto classic = [](wm::TwmClassicButton button) {
    Require(static_cast<int>(button) >= 0 && static_cast<int>(button) < wm::kClassicButtonCount,
            "a known Classic Controller button");
  };
  wiimote.OnClassicButtonDown = classic;
  wiimote.OnClassicButtonUp = classic;
  wiimote.OnClassicButtonIsDown = classic;
  wiimote.OnExtensionChanged = sender;
  wiimote.OnExtensionError = [](const wm::TwmExtensionError& error) {
    Require(!error.Message().empty(), "a failure says what failed");
  };
}

}  // namespace wmfuzz
