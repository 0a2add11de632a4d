/*
 * Copies text byte by byte, writing control bytes as visible escapes: 0x1B becomes the four
 * characters \x1b. Bytes from 0x80 up pass unchanged, which keeps UTF-8 names intact.
 */
#include "tools/doctor/device_text.h"

namespace doctor {

std::string Printable(std::string_view text) {
  constexpr std::string_view kHex = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Where char is signed, a UTF-8 byte would be negative and pass the test below as a control
    // byte.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace doctor
