#include "tools/doctor/last_error.h"

#include <cstring>

namespace doctor {

std::string LastErrorText(const wm::TCustomWiimote& /*remote*/, int savedErrno) {
  // The connection keeps its failure's cause (LastError), but the component
  // does not hand it out; until it does, errno of the main thread's last
  // failed call stands in for it.
  return savedErrno == 0 ? std::string() : std::strerror(savedErrno);
}

}  // namespace doctor
