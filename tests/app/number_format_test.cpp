/*
 * Pins the text FormatGeneral returns: finite doubles from a table of rows, each with its own
 * separator, then infinities and NaN by name.
 */
#include "app/number_format.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

TEST(NumberFormat, FormatsLikeTheWindowShowsValues) {
  struct TCase {
    const char* name;
    double value;
    const char* separator;
    const char* expected;
  };
  // Float rows show the float's error after widening: 1/26 gives 0.0384615398943424, not
  // 0.0384615384615385. Past 15 significant digits the integer part is filled with zeros, so
  // 123456789012345678 ends in 346000.
  const TCase cases[] = {
      {"zero", 0.0, ".", "0"},
      {"negative zero", -0.0, ".", "0"},
      {"one and a half", 1.5, ".", "1.5"},
      {"negative quarter", -0.25, ".", "-0.25"},
      {"one third as float", double(1.0f / 3.0f), ".", "0.333333343267441"},
      {"integer keeps no separator", 2.0, ".", "2"},
      {"minus one", -1.0, ".", "-1"},
      {"rounds to 15 digits", 0.1234567890123456789, ".", "0.123456789012346"},
      {"rounding carries into the integer", 9.9999999999999999, ".", "10"},
      {"small value in fixed point", 0.00012, ".", "0.00012"},
      {"large value needs no exponent", 123456789012345678.0, ".", "123456789012346000"},
      {"user's separator", 1.5, ",", "1,5"},
      {"calibrated axis", double(static_cast<float>(26.0 / 26.0)), ".", "1"},
      {"a step of 1/26 g", double(static_cast<float>(1.0 / 26.0)), ".", "0.0384615398943424"},
  };
  for (const TCase& c : cases) {
    // Names the row in a failure message; EXPECT_EQ does not stop the loop, so the remaining rows
    // still run.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kyrrowen::FormatGeneral(c.value, c.separator), c.expected);
  }
}

TEST(NumberFormat, NonFiniteValuesHaveNames) {
  // These calls leave the separator to its default.
  EXPECT_EQ(kyrrowen::FormatGeneral(std::numeric_limits<double>::infinity()), "INF");
  EXPECT_EQ(kyrrowen::FormatGeneral(-std::numeric_limits<double>::infinity()), "-INF");
  EXPECT_EQ(kyrrowen::FormatGeneral(std::numeric_limits<double>::quiet_NaN()), "NAN");
}

}  // namespace
