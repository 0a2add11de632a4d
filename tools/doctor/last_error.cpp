#include "tools/doctor/last_error.h"

#include <string>

namespace doctor {

std::string LastErrorText(const wm::TCustomWiimote& remote) {
  const wm::THidError error = remote.LastError();
  if (error.code == 0 || !error.message.empty()) return error.message;
  return "error " + std::to_string(error.code);
}

}  // namespace doctor
