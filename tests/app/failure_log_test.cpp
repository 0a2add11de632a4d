/*
 * Checks that the failure log writes each distinct line once, in the order first seen, also when
 * several threads report at the same time.
 */
#include "app/failure_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace kyrrowen {
namespace {

TEST(FailureLog, SaysEachDistinctLineOnceInTheOrderFirstSeen) {
  std::ostringstream out;
  TFailureLog log(out);
  for (const char* line : {"no server", "cannot play a.wav", "no server", "cannot play b.wav", "cannot play a.wav"}) {
    log.Report(line);
  }
  EXPECT_EQ(out.str(), "no server\ncannot play a.wav\ncannot play b.wav\n");
}

TEST(FailureLog, ThreadsReportingAtOnceSayEachLineOnceAndWhole) {
  std::ostringstream out;
  {
    TFailureLog log(out);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
      threads.emplace_back([&log] {
        // 1600 reports from eight threads, but i % 10 leaves ten distinct lines.
        for (int i = 0; i < 200; ++i) log.Report("failure " + std::to_string(i % 10));
      });
    }
    // Joined while `log` still lives, as the threads use it by reference.
    for (std::thread& thread : threads) thread.join();
  }
  std::istringstream lines(out.str());
  std::vector<std::string> said;
  for (std::string line; std::getline(lines, line);) said.push_back(line);
  ASSERT_EQ(said.size(), 10U) << out.str();
  // Which thread comes first is open, so the lines are sorted; single digits sort as text just as
  // they do as numbers.
  std::sort(said.begin(), said.end());
  for (int i = 0; i < 10; ++i) EXPECT_EQ(said[static_cast<std::size_t>(i)], "failure " + std::to_string(i));
}

}  // namespace
}  // namespace kyrrowen
