#include "tools/doctor/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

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
    EXPECT_EQ(o.Root ? o.Root->string() : "", c.Root) << what;
    EXPECT_EQ(o.Error, c.Error) << what;
  }
}

TEST(HelpText, NamesEverySwitchAndTheExitStatus) {
  const std::string help = doctor::HelpText();
  for (const char* word : {"usage: kyrrowen-doctor", "--probe", "--watch", "--root DIR", "--help", "Exit status: 0"}) {
    EXPECT_NE(help.find(word), std::string::npos) << word;
  }
}

}  // namespace
