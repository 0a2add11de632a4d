/*
 * Checks a table of device paths against the lower-case form that DevicePathForm must give for
 * each, an already lower-case path and the empty one included.
 */
#include <kyrrowen/remote/windows/win32_device_path.h>

#include <gtest/gtest.h>

namespace {

TEST(DevicePathForm, GivesEveryPathInLowerCase) {
  struct TCase {
    const char* Path;
    const char* Form;
  };
  const TCase cases[] = {
      {"\\\\?\\HID#VID_057E&PID_0306#8&2F3A&0&0000#{4D1E55B2-F16F-11CF-88CB-001111000030}",
       "\\\\?\\hid#vid_057e&pid_0306#8&2f3a&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}"},
      {"\\\\?\\hid#vid_057e&pid_0330#0&kyrrowen-1&0&0#{4d1e55b2-f16f-11cf-88cb-001111000030}",
       "\\\\?\\hid#vid_057e&pid_0330#0&kyrrowen-1&0&0#{4d1e55b2-f16f-11cf-88cb-001111000030}"},
      {"", ""},
      {"Z@[`{", "z@[`{"},  // only the letters move
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Path);
    // The last case's signs border A-Z and a-z in ASCII, so a range one too wide fails.
    EXPECT_EQ(wm::DevicePathForm(c.Path), c.Form);
  }
}

}  // namespace
