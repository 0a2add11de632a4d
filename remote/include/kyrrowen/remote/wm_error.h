// The library's one error type, raised for misuse, with its fixed messages.
#pragma once

#include <cstdio>
#include <cstdlib>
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
// The device watcher refuses to be destroyed from inside its own callback.
inline constexpr const char* kMsgWatcherDestroyedInCallback = "Device watcher destroyed inside its own callback";

// Ends the process: `message` on standard error, then std::abort. For a
// misuse found in a destructor, which must not throw: whether a throw out of
// it unwinds first is the compiler's choice, and unwinding there would wait
// for ever on the call that runs the destructor.
[[noreturn]] inline void AbortWithMessage(const char* message) {
  std::fprintf(stderr, "%s\n", message);
  std::fflush(stderr);
  std::abort();
}

}  // namespace wm
