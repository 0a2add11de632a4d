// A kernel object's handle that is closed when it goes.
#pragma once

#include <windows.h>

#include <memory>

namespace wm {

struct TWin32HandleCloser {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
// Never INVALID_HANDLE_VALUE: null when there is no object.
using TUniqueHandle = std::unique_ptr<void, TWin32HandleCloser>;

}  // namespace wm
