/*
 * Lowercases A to Z in device paths, so listed and notified paths compare equal.
 */
#include <kyrrowen/remote/windows/win32_device_path.h>

namespace wm {

std::string DevicePathForm(std::string_view path) {
  std::string form(path);
  for (char& c : form) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return form;
}

}  // namespace wm
