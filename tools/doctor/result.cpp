/*
 * Prints the closing line, with wording for none, one or several remotes, and returns 1 only when
 * the list is empty.
 */
#include "tools/doctor/result.h"

namespace doctor {

int PrintResult(std::ostream& out, const std::vector<std::string>& openable) {
  if (openable.empty()) {
    out << "result: no Wii Remote can be opened\n";
    return 1;
  }
  out << "result: " << (openable.size() == 1 ? "a Wii Remote opens: " : "Wii Remotes open: ");
  for (std::size_t i = 0; i < openable.size(); ++i) out << (i == 0 ? "" : ", ") << openable[i];
  out << '\n';
  return 0;
}

}  // namespace doctor
