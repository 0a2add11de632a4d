/*
 * Feeds argument lists to the parser and compares the options it returns, including its error
 * text. The first table covers the plain switches and the root folder, the second the pairing
 * switches, their range and the combinations refused. A last test keeps the help text in step with
 * the switches.
 */
#include "tools/doctor/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One command line and the options expected from it. An empty Error means that the line must be
// accepted.
struct TCase {
  std::vector<std::string_view> Args;
  bool Help, Probe, Watch;
  std::string Root;  // empty: none
  std::string Error;
};

TEST(ParseOptions, ReadsEachSwitchAndRefusesTheRest) {
  const std::vector<TCase> cases{
      {{}, false, false, false, "", ""},
      {{"--help"}, true, false, false, "", ""},
      {{"-h"}, true, false, false, "", ""},
      {{"--probe", "--watch"}, false, true, true, "", ""},
      {{"--root", "/tmp/tree"}, false, false, false, "/tmp/tree", ""},
      {{"--root=/tmp/tree", "--probe"}, false, true, false, "/tmp/tree", ""},
      {{"--root"}, false, false, false, "", "--root needs a folder"},
      {{"--root="}, false, false, false, "", "--root needs a folder"},
      {{"--colour"}, false, false, false, "", "unknown argument: --colour"},
      {{"/dev/hidraw0"}, false, false, false, "", "unknown argument: /dev/hidraw0"},
  };
  for (const auto& c : cases) {
    const auto o = doctor::ParseOptions(c.Args);
    const std::string what = c.Args.empty() ? "(none)" : std::string(c.Args.front());
    EXPECT_EQ(o.Help, c.Help) << what;
    EXPECT_EQ(o.Probe, c.Probe) << what;
    EXPECT_EQ(o.Watch, c.Watch) << what;
    // A root that was not given is an empty optional; it is compared as "" to fit the table.
    EXPECT_EQ(o.Root ? o.Root->string() : "", c.Root) << what;
    EXPECT_EQ(o.Error, c.Error) << what;
  }
}

TEST(ParseOptions, PairAndItsSearchTime) {
  struct TPairCase {
    std::vector<std::string_view> Args;
    bool Pair;
    int Seconds;
    std::string Error;
  };
  // The search time runs from 1 to 30 with both ends allowed, and 30 is the default. The value
  // must be a whole number: "5s" and an empty value get the same error as 0 and 31. The switches
  // may come in either order.
  const std::vector<TPairCase> cases{
      {{"--pair"}, true, 30, ""},
      {{"--pair", "--search-time=1"}, true, 1, ""},
      {{"--search-time=30", "--pair"}, true, 30, ""},
      {{"--pair", "--search-time=0"}, true, 30, "--search-time takes 1 to 30 seconds"},
      {{"--pair", "--search-time=31"}, true, 30, "--search-time takes 1 to 30 seconds"},
      {{"--pair", "--search-time=5s"}, true, 30, "--search-time takes 1 to 30 seconds"},
      {{"--pair", "--search-time="}, true, 30, "--search-time takes 1 to 30 seconds"},
      {{"--search-time=5"}, false, 5, "--search-time goes with --pair"},
      {{"--pair", "--probe"}, true, 30, "--pair goes without --probe and --watch"},
      {{"--watch", "--pair"}, true, 30, "--pair goes without --probe and --watch"},
  };
  for (const auto& c : cases) {
    std::string what;
    for (const auto a : c.Args) what += std::string(a) + " ";
    SCOPED_TRACE(what);
    const auto o = doctor::ParseOptions(c.Args);
    EXPECT_EQ(o.Error, c.Error);
    // After an error only the message counts, so Pair and Seconds in the refused rows are not
    // compared.
    if (!c.Error.empty()) continue;
    EXPECT_EQ(o.Pair, c.Pair);
    EXPECT_EQ(o.SearchSeconds, c.Seconds);
  }
}

TEST(HelpText, NamesEverySwitchAndTheExitStatus) {
  const std::string help = doctor::HelpText();
  // Looks for pieces of the text, so the wording around them may change freely. A new switch needs
  // its own entry here.
  for (const char* word : {"usage: kyrrowen-doctor", "--probe", "--watch", "--root DIR", "--help", "--pair",
                           "--search-time=SECONDS", "Exit status: 0"}) {
    EXPECT_NE(help.find(word), std::string::npos) << word;
  }
}

}  // namespace
