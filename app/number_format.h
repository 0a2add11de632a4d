// Numbers as the window shows them: rounded to 15 significant digits, fixed
// point, no trailing zeros or separator, "0" for zero.
#pragma once

#include <string>
#include <string_view>

namespace kyrrowen {

std::string FormatGeneral(double value, std::string_view decimalSeparator = ".");

}  // namespace kyrrowen
