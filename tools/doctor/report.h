// How findings are printed: one line each, "ok:", "note:" or "problem:",
// then the finding and, after " -> ", what to do. Colour only on request.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "tools/doctor/findings.h"

namespace doctor {

std::string FormatFinding(const TFinding& finding, bool colour);
void PrintFindings(std::ostream& out, const std::vector<TFinding>& findings, bool colour);

// True when `fd` is a terminal and neither NO_COLOR is set nor TERM is
// "dumb".
bool ColourFor(int fd);

}  // namespace doctor
