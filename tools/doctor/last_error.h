// The cause of the library's last failure, as the doctor shows it.
#pragma once

#include <string>

#include "remote/wiimote.h"

namespace doctor {

// Main thread, right after the call that failed. `savedErrno` is errno as
// that call left it on this thread; empty text when nothing is known.
std::string LastErrorText(const wm::TCustomWiimote& remote, int savedErrno);

}  // namespace doctor
