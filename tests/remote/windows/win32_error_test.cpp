// The cause of a failed Windows call, as the system words it.
#include <kyrrowen/remote/windows/win32_error.h>

#include <gtest/gtest.h>
#include <windows.h>

namespace {

TEST(Win32Error, GivesTheSystemsTextOnOneLineOrTheNumber) {
  const wm::THidError aborted = wm::Win32Error(ERROR_OPERATION_ABORTED);
  EXPECT_EQ(aborted.code, 995);
  EXPECT_NE(aborted.message.find("abort"), std::string::npos) << aborted.message;
  EXPECT_EQ(aborted.message.find_first_of("\r\n"), std::string::npos);
  EXPECT_EQ(wm::Win32Error(0x2000FFFF).message, "error 536936447");
}

TEST(Win32Error, LastErrorIsReadAtOnce) {
  SetLastError(ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(wm::LastWin32Error().code, 2);
}

}  // namespace
