// The library's one error type, raised for misuse, with its fixed messages.
#pragma once

#include <stdexcept>

namespace wm {

class TwmError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr const char* kMsgIndexOutOfRange = "Index out of range";
inline constexpr const char* kMsgInvalidRawData = "Invalid raw data for this report type";
inline constexpr const char* kMsgDataSizeLimit = "Data size is limited to 16 byte";
// The component refuses to be destroyed from inside one of its own handlers.
inline constexpr const char* kMsgDestroyedInHandler = "Wiimote destroyed inside one of its own handlers";

}  // namespace wm
