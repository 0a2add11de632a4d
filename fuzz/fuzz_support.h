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
}

// Every event of `wiimote` assigned; each checks its argument. Main thread.
inline void AssignEveryEvent(wm::TWiimote& wiimote) {
  const auto known = [](wm::TwmButton button) {
    Require(static_cast<int>(button) >= 0 && static_cast<int>(button) < wm::kButtonCount, "a known button");
  };
  const auto sender = [&wiimote](wm::TObject& object) {
    Require(&object == &wiimote, "the component is the sender");
  };
  wiimote.OnNewReport = [](const wm::TwmReport& report) {
    Require(wm::ClassForId(report.GetByte(0)) != nullptr, "a report of a known class");
  };
  wiimote.OnStatus = sender;
  wiimote.OnConnected = sender;
  wiimote.OnDisconnected = sender;
  wiimote.OnButtonDown = known;
  wiimote.OnButtonUp = known;
  wiimote.OnButtonIsDown = known;
}

}  // namespace wmfuzz
