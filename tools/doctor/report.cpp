/*
 * Turns findings into single terminal lines, with colour decided by the caller, who can ask
 * ColourFor.
 */
#include "tools/doctor/report.h"

#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "tools/doctor/device_text.h"

namespace doctor {
namespace {

std::string_view Label(TLevel level) {
  switch (level) {
    case TLevel::Ok:
      return "ok";
    case TLevel::Note:
      return "note";
    case TLevel::Problem:
      return "problem";
  }
  // Reached only by a value outside the enumerators.
  return "";
}

std::string_view Colour(TLevel level) {
  switch (level) {
    case TLevel::Ok:
      return "\x1b[32m";
    case TLevel::Note:
      return "\x1b[33m";
    case TLevel::Problem:
      return "\x1b[1;31m";
  }
  return "";
}

constexpr std::string_view kPlain = "\x1b[0m";

}  // namespace

// Colour wraps just the label and its colon. A note with text "a" and advice "b" gives "note: a ->
// b"; without advice the arrow is left out.
std::string FormatFinding(const TFinding& finding, bool colour) {
  std::string line;
  if (colour) line += Colour(finding.Level);
  line += Label(finding.Level);
  line += ':';
  if (colour) line += kPlain;
  // A finding quotes what devices say of themselves: none of it reaches
  // the terminal as a control byte.
  line += ' ' + Printable(finding.Text);
  if (!finding.Advice.empty()) line += " -> " + Printable(finding.Advice);
  return line;
}

void PrintFindings(std::ostream& out, const std::vector<TFinding>& findings, bool colour) {
  for (const TFinding& f : findings) out << FormatFinding(f, colour) << '\n';
  out.flush();
}

// An empty NO_COLOR does not count as set, and a missing TERM means no colour. The terminal test
// comes first, so output to a pipe or file stays plain.
bool ColourFor(int fd) {
  if (::isatty(fd) != 1) return false;
  const char* noColour = std::getenv("NO_COLOR");
  if (noColour != nullptr && *noColour != '\0') return false;
  const char* term = std::getenv("TERM");
  return term != nullptr && std::string_view(term) != "dumb";
}

}  // namespace doctor
