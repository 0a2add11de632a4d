/*
 * Checks the line made from a finding: a level label, the text and, only when there is advice, an
 * arrow and that advice. Whole strings are compared, with colour off and on, then two findings
 * together in a stream. A last test checks that a pipe gets no colour.
 */
#include "tools/doctor/report.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using doctor::TFinding;
using doctor::TLevel;

TEST(FormatFinding, PlainTextHasNoEscapes) {
  const std::vector<std::pair<TFinding, std::string>> cases{
      {{TLevel::Ok, "udev rule: /etc/udev/rules.d/x.rules", ""}, "ok: udev rule: /etc/udev/rules.d/x.rules"},
      {{TLevel::Note, "driver wiimote", "nothing to fix"}, "note: driver wiimote -> nothing to fix"},
      {{TLevel::Problem, "no adapter", "plug one in"}, "problem: no adapter -> plug one in"},
  };
  for (const auto& [finding, expected] : cases) EXPECT_EQ(doctor::FormatFinding(finding, false), expected);
}

// A device's name with escape sequences must not retitle or clear the
// terminal: every control byte is written out, in the text and the advice.
TEST(FormatFinding, WritesOutEveryControlByte) {
  // The advice is split before "b" because a hex escape takes every hex digit after it: \x01b
  // would be one byte, 0x1b. The newline must come out as \x0a, which keeps the finding on one
  // line.
  EXPECT_EQ(doctor::FormatFinding({TLevel::Ok, "\"RVL\x1b]0;owned\x07\"",
                                   "a\x1b[2J\x7f\n\x01"
                                   "b"},
                                  false),
            "ok: \"RVL\\x1b]0;owned\\x07\" -> a\\x1b[2J\\x7f\\x0a\\x01b");
  // UTF-8 bytes above 0x7f pass unchanged, and so does ~ (0x7e), the last character before the
  // escaped 0x7f.
  EXPECT_EQ(doctor::FormatFinding({TLevel::Ok, "Nintendo RVL-CNT-01 \xc3\xa9~", ""}, false),
            "ok: Nintendo RVL-CNT-01 \xc3\xa9~");
  // With colour on, the label's own escapes stay raw while the one in the text is written out.
  EXPECT_EQ(doctor::FormatFinding({TLevel::Problem, "\x1b", ""}, true), "\x1b[1;31mproblem:\x1b[0m \\x1b");
}

TEST(FormatFinding, ColourWrapsOnlyTheLabel) {
  EXPECT_EQ(doctor::FormatFinding({TLevel::Problem, "no adapter", "plug one in"}, true),
            "\x1b[1;31mproblem:\x1b[0m no adapter -> plug one in");
  EXPECT_EQ(doctor::FormatFinding({TLevel::Ok, "fine", ""}, true), "\x1b[32mok:\x1b[0m fine");
}

TEST(PrintFindings, OneLineEach) {
  std::ostringstream out;
  doctor::PrintFindings(out, {{TLevel::Ok, "a", ""}, {TLevel::Problem, "b", "c"}}, false);
  EXPECT_EQ(out.str(), "ok: a\nproblem: b -> c\n");
}

TEST(ColourFor, NeverForAPipe) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  EXPECT_FALSE(doctor::ColourFor(fds[1]));
  ::close(fds[0]);
  ::close(fds[1]);
}

}  // namespace
