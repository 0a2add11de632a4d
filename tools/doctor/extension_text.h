// The remote's extension in words: its decoded state for --watch, and its
// name and calibration for --probe.
#pragma once

#include <string>

#include <kyrrowen/remote/wm_extension_port.h>

namespace doctor {

// "" with nothing plugged in; otherwise the kind and its state, e.g.
// "Nunchuk stick +1.00 +0.00 accel x +0.00 y +0.00 z +1.00 g buttons: Z",
// "Motion Plus yaw +10.0 roll +0.0 pitch -4.5 deg/s (8392 slow 8192 slow 8172 fast)",
// "unknown 00 00 a4 20 01 03".
std::string ExtensionStateText(const wm::TwmExtensionPort& port);

// "none", or the kind with its id bytes and calibration, e.g. "Nunchuk (00
// 00 a4 20 00 00), calibration read: zero g 512 512 512, one g 712 712 712,
// stick x 32..128..224 y 32..128..224".
std::string ExtensionProbeText(const wm::TwmExtensionPort& port);

}  // namespace doctor
