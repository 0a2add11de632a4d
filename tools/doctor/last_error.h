// The cause of the library's last failure, as the doctor shows it.
#pragma once

#include <string>

#include <kyrrowen/remote/wiimote.h>

namespace doctor {

// Main thread. The system's text for the last failure the remote's
// connection kept; empty when nothing failed yet.
std::string LastErrorText(const wm::TCustomWiimote& remote);

}  // namespace doctor
