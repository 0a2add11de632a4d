// The doctor's last line and its exit status: which remotes open.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace doctor {

// "result: a Wii Remote opens: PATH" (0) or "result: no Wii Remote can be
// opened" (1); returns the exit status.
int PrintResult(std::ostream& out, const std::vector<std::string>& openable);

}  // namespace doctor
