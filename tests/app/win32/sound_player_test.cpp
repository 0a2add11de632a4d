// PlaySoundA heard: each sound started through the sound output reaches the
// audio server that wine plays to. The session script records the server's
// null sink into KYRROWEN_CAPTURE (raw signed 16-bit mono at 44100 Hz), which
// this test reads through wine's drive for the root folder.
#include "app/win32/sound_player.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "app/program_facts.h"
#include "tests/support/said_lines.h"
#include "tests/support/watchdog.h"

namespace kyrrowen {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kSampleBytes = 2;
// Well above the null sink's silence, well below the sounds' level.
constexpr double kHeardLevel = 500.0;
constexpr std::size_t kQuietBytes = 4410 * kSampleBytes;

std::string CapturePath() {
  const char* capture = std::getenv("KYRROWEN_CAPTURE");
  return capture != nullptr ? std::string("Z:") + capture : std::string();
}

std::size_t CapturedBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  return in ? static_cast<std::size_t>(in.tellg()) : 0;
}

// The loudest 10 ms since byte `from` of the capture, as an RMS level.
double LoudestSince(const std::string& path, std::size_t from) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(from));
  std::vector<std::int16_t> samples;
  std::int16_t sample = 0;
  while (in.read(reinterpret_cast<char*>(&sample), kSampleBytes)) samples.push_back(sample);
  constexpr std::size_t kWindow = 441;
  double loudest = 0;
  for (std::size_t start = 0; start + kWindow <= samples.size(); start += kWindow) {
    double sum = 0;
    for (std::size_t i = start; i < start + kWindow; ++i) sum += static_cast<double>(samples[i]) * samples[i];
    loudest = std::max(loudest, std::sqrt(sum / kWindow));
  }
  return loudest;
}

TEST(PlaySoundOutput, EachSoundIsHeard) {
  const std::string capture = CapturePath();
  if (capture.empty()) GTEST_SKIP() << "no recording of the audio server (KYRROWEN_CAPTURE)";
  TPlaySoundOutput output;
  for (const char* name : {kIgniteSound, kRetractSound, kSwingSounds[2]}) {
    SCOPED_TRACE(name);
    // The sound before has ended: the last 100 ms recorded are quiet.
    const auto quietBy = Clock::now() + wmtest::kGuard;
    while (LoudestSince(capture, std::max<std::size_t>(CapturedBytes(capture), kQuietBytes) - kQuietBytes) >=
               kHeardLevel &&
           Clock::now() < quietBy) {
      Sleep(50);
    }
    const std::size_t before = CapturedBytes(capture);
    output.Play(name);
    double level = 0;
    const auto deadline = Clock::now() + wmtest::kGuard;
    while ((level = LoudestSince(capture, before)) < kHeardLevel && Clock::now() < deadline) Sleep(50);
    EXPECT_GE(level, kHeardLevel) << "nothing heard after " << name;
  }
}

// A player that holds each call until it is opened, and keeps what it was
// given: as PlaySoundA does while the sound before takes its time to stop.
class THeldPlayer {
 public:
  void operator()(const char* fileName) {
    std::unique_lock lock(FMutex);
    FCalls.emplace_back(fileName != nullptr ? fileName : "(stop)");
    FChanged.notify_all();
    FChanged.wait(lock, [this] { return FOpen; });
  }
  void WaitForCalls(std::size_t count) {
    std::unique_lock lock(FMutex);
    FChanged.wait(lock, [&] { return FCalls.size() >= count; });
  }
  void Open() {
    const std::lock_guard lock(FMutex);
    FOpen = true;
    FChanged.notify_all();
  }
  std::vector<std::string> Calls() {
    const std::lock_guard lock(FMutex);
    return FCalls;
  }

 private:
  std::mutex FMutex;
  std::condition_variable FChanged;
  std::vector<std::string> FCalls;
  bool FOpen = false;
};

TEST(PlaySoundOutput, PlayReturnsWhileTheSoundBeforeIsStartingAndOnlyTheNewestWaitingPlays) {
  const wmtest::TWatchdog watchdog("a Play held by the sound before it");
  THeldPlayer player;
  {
    TPlaySoundOutput output([&player](const char* fileName) { player(fileName); });
    output.Play(kIgniteSound);
    player.WaitForCalls(1);
    // The player is held inside the first call: these return all the same.
    output.Play(kSwingSounds[0]);
    output.Play(kSwingSounds[1]);
    player.Open();
    player.WaitForCalls(2);
  }
  EXPECT_EQ(player.Calls(), (std::vector<std::string>{kIgniteSound, kSwingSounds[1], "(stop)"}));
}

// Files that are not there are each said, in a line with the system's text.
TEST(PlaySoundOutput, AFileThatCannotBeFoundIsSaidWithItsCause) {
  wmtest::TSaidLines lines;
  std::ostream failures(&lines);
  TPlaySoundOutput output(nullptr, failures);
  output.Play("no such file.wav");
  ASSERT_EQ(lines.WaitFor(1, wmtest::kGuard).size(), 1U);
  output.Play("nor this one.wav");
  const std::vector<std::string> said = lines.WaitFor(2, wmtest::kGuard);
  ASSERT_EQ(said.size(), 2U);
  for (std::size_t i = 0; i < 2; ++i) {
    const std::string start =
        std::string("kyrrowen: cannot play ") + (i == 0 ? "no such file.wav" : "nor this one.wav") + ": ";
    EXPECT_EQ(said[i].rfind(start, 0), 0U) << said[i];
    EXPECT_GT(said[i].size(), start.size()) << "no cause: " << said[i];
  }
}

}  // namespace
}  // namespace kyrrowen
