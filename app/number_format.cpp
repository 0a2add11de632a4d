/*
 * Lets snprintf round to 15 significant digits in scientific form, then places the decimal point
 * by hand, so no value is shown with an exponent.
 */
#include "app/number_format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kyrrowen {

std::string FormatGeneral(double value, std::string_view decimalSeparator) {
  constexpr int kDigits = 15;
  // Negative zero also compares equal, so it loses its sign.
  if (value == 0.0) return "0";
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";

  // d.dddddddddddddde±x: the rounded digits and the decimal exponent.
  char scientific[40];
  std::snprintf(scientific, sizeof scientific, "%.*e", kDigits - 1, std::fabs(value));
  std::string digits;
  const char* p = scientific;
  for (; *p != 'e'; ++p) {
    if (*p != '.') digits += *p;
  }
  const int exponent = std::atoi(p + 1);

  std::string integerPart;
  std::string fraction;
  if (exponent < 0) {
    integerPart = "0";
    // 0.05 has exponent -2, so one zero goes before the digits: "0.05".
    fraction = std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  } else if (exponent + 1 >= kDigits) {
    // 1e15 has exponent 15, so its 15 digits gain 16 - 15 = 1 zero.
    integerPart = digits + std::string(static_cast<std::size_t>(exponent + 1 - kDigits), '0');
  } else {
    // 12.5 has exponent 1: two digits go before the separator, the rest after.
    integerPart = digits.substr(0, static_cast<std::size_t>(exponent + 1));
    fraction = digits.substr(static_cast<std::size_t>(exponent + 1));
  }
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();

  std::string text = value < 0 ? "-" : "";
  text += integerPart;
  if (!fraction.empty()) {
    text += decimalSeparator;
    text += fraction;
  }
  return text;
}

}  // namespace kyrrowen
