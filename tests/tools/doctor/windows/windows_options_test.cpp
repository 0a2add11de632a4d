/*
 * Runs a table of command lines through ParseWindowsOptions and compares the parsed options, or
 * the exact error text, with what each row expects. The rows cover the button forms of --pair, the
 * options tied to it, and arguments that are refused.
 */
#include "tools/doctor/windows/windows_options.h"

#include <gtest/gtest.h>

#include <vector>

namespace doctor {
namespace {

TEST(WindowsOptions, PairTakesTheButtonAndTheRestIsLinuxs) {
  struct TCase {
    std::vector<std::string_view> args;
    bool pair;
    TPairButton button;
    bool probe;
    std::string error;
    // Rows that give no sixth value expect 10 seconds; the --search-time=5 row with --pair expects
    // 5.
    int searchSeconds = 10;
  };
  const std::vector<TCase> cases{
      {{}, false, TPairButton::Sync, false, ""},
      {{"--pair"}, true, TPairButton::Sync, false, ""},
      {{"--pair=sync"}, true, TPairButton::Sync, false, ""},
      {{"--pair=1+2"}, true, TPairButton::OneTwo, false, ""},
      {{"--pair=1+2", "--probe"}, true, TPairButton::OneTwo, true, "--pair goes without --probe and --watch"},
      {{"--search-time=5"}, false, TPairButton::Sync, false, "--search-time goes with --pair"},
      {{"--pair", "--search-time=5"}, true, TPairButton::Sync, false, "", 5},
      {{"--pair", "--search-time=31"}, true, TPairButton::Sync, false, "--search-time takes 1 to 30 seconds"},
      {{"--pair=3"}, true, TPairButton::Sync, false, "--pair takes sync or 1+2, not 3"},
      {{"--root", "C:\\"}, false, TPairButton::Sync, false, "--root is for Linux's folders"},
      {{"--frobnicate"}, false, TPairButton::Sync, false, "unknown argument: --frobnicate"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "none" : std::string(c.args.front()));
    const TWindowsOptions o = ParseWindowsOptions(c.args);
    EXPECT_EQ(o.Common.Error, c.error);
    // A refused command line is judged by its message alone, so the other values in such a row are
    // not compared.
    if (!c.error.empty()) continue;
    EXPECT_EQ(o.Pair, c.pair);
    EXPECT_EQ(o.Button, c.button);
    EXPECT_EQ(o.Common.Probe, c.probe);
    EXPECT_EQ(o.SearchSeconds, c.searchSeconds);
  }
}

}  // namespace
}  // namespace doctor
