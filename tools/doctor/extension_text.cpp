/*
 * Words the state of an extension port for display. ExtensionStateText gives the current readings
 * and ExtensionProbeText the identity and calibration; both choose their parts by the port's kind.
 * The small helpers format one piece each, so a Motion Plus with another extension behind it is
 * put together from the same texts as the two alone. Nothing is kept between calls.
 */
#include "tools/doctor/extension_text.h"

#include <array>
#include <cstdio>
#include <string_view>

namespace doctor {
namespace {

using wm::TwmExtensionKind;

// ClassicText indexes this by button value, so the order must follow TwmClassicButton. A missing
// name would compile and print as an empty one.
constexpr std::array<std::string_view, wm::kClassicButtonCount> kClassicNames{
    "A", "B", "X", "Y", "L", "R", "ZL", "ZR", "+", "-", "Home", "Up", "Down", "Left", "Right"};

// format must hold exactly one conversion for a double. snprintf cuts a longer result at 23
// characters and still ends it with a null, so the return is well formed.
std::string Number(const char* format, float value) {
  std::array<char, 24> text{};
  std::snprintf(text.data(), text.size(), format, static_cast<double>(value));
  return text.data();
}

// The sign is printed for positive values too: 0.5 gives "+0.50".
std::string Signed(float value) { return Number("%+.2f", value); }

std::string Bytes(const wm::TwmExtensionId& id) {
  std::string text;
  for (const std::uint8_t b : id) {
    std::array<char, 4> hex{};
    // Two digits and the closing null fit the four bytes. Leading zeros are kept, so 0x00 0xa4
    // reads "00 a4".
    std::snprintf(hex.data(), hex.size(), "%02x", b);
    text += (text.empty() ? "" : " ") + std::string(hex.data());
  }
  return text;
}

std::string NunchukText(const wm::TwmNunchukState& n) {
  std::string text = "Nunchuk stick " + Signed(n.StickX) + " " + Signed(n.StickY) + " accel x " + Signed(n.Accel[0]) +
                     " y " + Signed(n.Accel[1]) + " z " + Signed(n.Accel[2]) + " g buttons:";
  if (!n.C && !n.Z) text += " none";
  if (n.C) text += " C";
  if (n.Z) text += " Z";
  return text;
}

std::string ClassicText(std::string_view name, const wm::TwmClassicState& c) {
  std::string text = std::string(name) + " left " + Signed(c.LeftX) + " " + Signed(c.LeftY) + " right " +
                     Signed(c.RightX) + " " + Signed(c.RightY) + " triggers " + Number("%.2f", c.LeftTrigger) + " " +
                     Number("%.2f", c.RightTrigger) + " buttons:";
  if (c.Buttons.Empty()) text += " none";
  for (int b = 0; b < wm::kClassicButtonCount; ++b) {
    if (c.Buttons.Contains(static_cast<wm::TwmClassicButton>(b))) text += " " + std::string(kClassicNames[b]);
  }
  return text;
}

std::string MotionPlusText(const wm::TwmMotionPlusState& m) {
  std::string text = "Motion Plus yaw " + Number("%+.1f", m.DegreesPerSecond[wm::kYaw]) + " roll " +
                     Number("%+.1f", m.DegreesPerSecond[wm::kRoll]) + " pitch " +
                     Number("%+.1f", m.DegreesPerSecond[wm::kPitch]) + " deg/s (";
  // The raw counts follow in index order, each with its range, because the same count stands for a
  // different speed when slow than when fast.
  for (std::size_t axis = 0; axis < 3; ++axis) {
    text += (axis == 0 ? "" : " ") + std::to_string(m.Raw.Speed[axis]) + (m.Raw.Slow[axis] ? " slow" : " fast");
  }
  return text + ")";
}

std::string Stick(const wm::TwmStickCalibration& s) {
  return std::to_string(s.Min) + ".." + std::to_string(s.Centre) + ".." + std::to_string(s.Max);
}

std::string Axes(const std::array<std::uint16_t, 3>& a) {
  return std::to_string(a[0]) + " " + std::to_string(a[1]) + " " + std::to_string(a[2]);
}

// Anything but wmcRead is marked as defaults, so that the numbers after it are not taken for
// values read from the extension.
std::string SourceText(wm::TwmCalibrationSource source) {
  if (source == wm::TwmCalibrationSource::wmcRead) return "calibration read: ";
  return "calibration " + std::string(wm::CalibrationSourceName(source)) + ", defaults: ";
}

}  // namespace

std::string ExtensionStateText(const wm::TwmExtensionPort& port) {
  // There is no default label, so a compiler that checks enum switches can point out a kind added
  // later. Such a kind would end at the "unknown" text below, with its id bytes.
  switch (port.Kind()) {
    case TwmExtensionKind::wmeNone:
      return "";
    case TwmExtensionKind::wmeNunchuk:
      return NunchukText(port.Nunchuk());
    case TwmExtensionKind::wmeClassic:
    case TwmExtensionKind::wmeClassicPro:
      return ClassicText(wm::ExtensionKindName(port.Kind()), port.Classic());
    case TwmExtensionKind::wmeMotionPlus:
      return MotionPlusText(port.MotionPlus());
    case TwmExtensionKind::wmeMotionPlusNunchuk:
      return MotionPlusText(port.MotionPlus()) + " with " + NunchukText(port.Nunchuk());
    case TwmExtensionKind::wmeMotionPlusClassic:
      // The name is fixed here because port.Kind() is the combined kind and would not name the
      // controller alone.
      return MotionPlusText(port.MotionPlus()) + " with " + ClassicText("Classic Controller", port.Classic());
    case TwmExtensionKind::wmeMotionPlusInactive:
      return std::string(wm::ExtensionKindName(port.Kind()));
    case TwmExtensionKind::wmeUnknown:
      break;
  }
  return "unknown " + Bytes(port.Id());
}

std::string ExtensionProbeText(const wm::TwmExtensionPort& port) {
  const TwmExtensionKind kind = port.Kind();
  // An empty port is spelled out here, while ExtensionStateText returns an empty string for it.
  if (kind == TwmExtensionKind::wmeNone) return "none";
  std::string text = std::string(wm::ExtensionKindName(kind)) + " (" + Bytes(port.Id()) + ")";
  // The first test that matches decides the calibration shown, so the Motion Plus text is reached
  // only by a kind that neither of the first two claims. A kind matching none keeps just its name
  // and id.
  if (wm::CarriesNunchukData(kind)) {
    const wm::TwmNunchukCalibration& c = port.NunchukCalibration();
    text += ", " + SourceText(c.Source) + "zero g " + Axes(c.Zero) + ", one g " + Axes(c.One) + ", stick x " +
            Stick(c.StickX) + " y " + Stick(c.StickY);
  } else if (wm::CarriesClassicData(kind)) {
    const wm::TwmClassicCalibration& c = port.ClassicCalibration();
    text += ", " + SourceText(c.Source) + "left x " + Stick(c.LeftX) + " y " + Stick(c.LeftY) + ", right x " +
            Stick(c.RightX) + " y " + Stick(c.RightY) + ", triggers at rest " + std::to_string(c.LeftTriggerZero) +
            " " + std::to_string(c.RightTriggerZero);
  } else if (wm::IsActiveMotionPlus(kind)) {
    // By these figures a raw speed of 8392 is 200 above rest: 10 deg/s when slow, about 45 when
    // fast.
    text += ", no calibration read: speeds from 8192 at 20 units per deg/s (slow), 4.44 (fast)";
  }
  return text;
}

}  // namespace doctor
