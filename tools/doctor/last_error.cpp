/*
 * Takes just the message from the error the remote keeps.
 */
#include "tools/doctor/last_error.h"

namespace doctor {

std::string LastErrorText(const wm::TCustomWiimote& remote) { return remote.LastError().message; }

}  // namespace doctor
