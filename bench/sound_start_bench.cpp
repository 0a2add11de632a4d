// From Play to the first sample at the sound server, and the silence when a
// new sound replaces the one playing: the program's player against paplay
// and against a plain stream opened ahead of time, all through one server
// (PULSE_SERVER, a null sink whose monitor is recorded), interleaved. All of
// them play the program's own sounds from the folder that holds them: a
// swing, and the ignition as the sound that a swing replaces.
//
//   sound_start_bench --sink NAME --sounds DIR [--trials N] [--out DIR]

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "app/program_facts.h"
#include "app/qt/sound_player.h"
#include "app/qt/sound_samples.h"
#include "app/wav_file.h"
#include "bench/bench_table.h"
#include "bench/pulse_client.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using kybench::TSteady;

constexpr int kLoud = 1000;  // of 32767: a frame of a sound that plays
constexpr int kQuiet = 200;  // below this a frame counts as silence
const char* const kStart = kyrrowen::kSwingSounds[0];
const char* const kLong = kyrrowen::kIgniteSound;

double Ms(TSteady::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

class TBench {
 public:
  explicit TBench(const std::string& sink) : FRecorder(sink + ".monitor") {}

  // Until the last `quiet` of the recording are silent.
  void WaitQuiet(std::chrono::milliseconds quiet = 150ms) {
    const std::size_t span = static_cast<std::size_t>(quiet.count()) * 44100 / 1000;
    for (;;) {
      std::this_thread::sleep_for(20ms);
      const std::vector<int> levels = FRecorder.Levels();
      if (levels.size() < span) continue;
      if (std::all_of(levels.end() - static_cast<long>(span), levels.end(), [](int l) { return l < kQuiet; })) return;
    }
  }

  // Until the recording reaches `time`.
  void WaitRecorded(TSteady::time_point time) {
    while (FRecorder.LastArrival() < time) std::this_thread::sleep_for(10ms);
  }

  // Runs `start` and gives the milliseconds from it to the first loud frame.
  std::optional<double> Onset(const std::function<void()>& start) {
    WaitQuiet();
    const TSteady::time_point trigger = TSteady::now();
    start();
    const std::size_t from = FRecorder.FirstFrameAfter(trigger);
    for (;;) {
      std::this_thread::sleep_for(5ms);
      const std::vector<int> levels = FRecorder.Levels();
      for (std::size_t i = from; i < levels.size(); ++i) {
        if (levels[i] >= kLoud) return Ms(FRecorder.ArrivalOf(i) - trigger);
      }
      if (FRecorder.LastArrival() > trigger + 1s) return std::nullopt;
    }
  }

  // Plays the long sound, then replaces it; the longest silence around the
  // switch, in milliseconds.
  std::optional<double> Gap(kyrrowen::TSoundPlayer& player) {
    WaitQuiet();
    player.Play(kLong);
    std::this_thread::sleep_for(300ms);
    const TSteady::time_point trigger = TSteady::now();
    player.Play(kStart);
    WaitRecorded(trigger + 600ms);
    const std::vector<int> levels = FRecorder.Levels();
    // The switch itself: from just before the new Play to well past the new

    const std::size_t from = FRecorder.FirstFrameAfter(trigger - 5ms);
    const std::size_t to = std::min(levels.size(), FRecorder.FirstFrameAfter(trigger + 30ms));
    if (from >= to) return std::nullopt;
    // The long sound was playing: loud somewhere in the 5 ms before the switch.
    const std::size_t at = FRecorder.FirstFrameAfter(trigger);
    if (at <= from || at > levels.size() ||
        *std::max_element(levels.begin() + static_cast<long>(from), levels.begin() + static_cast<long>(at)) < kLoud) {
      return std::nullopt;
    }
    std::size_t longest = 0;
    std::size_t run = 0;
    for (std::size_t i = from; i < to; ++i) {
      run = levels[i] < kQuiet ? run + 1 : 0;
      longest = std::max(longest, run);
    }

    return longest * 1000.0 / 44100;
  }

 private:
  kybench::TRecorder FRecorder;
};

pid_t Spawn(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  for (const std::string& part : command) argv.push_back(const_cast<char*>(part.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

void Reap(pid_t pid) {
  if (pid > 0) waitpid(pid, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string out = std::filesystem::absolute(kybench::OutDirFromArgs(argc, argv));
  const int trials = kybench::IntFromArgs(argc, argv, "--trials", 40);
  const std::string sink = kybench::TextFromArgs(argc, argv, "--sink", "");
  const std::string sounds = kybench::TextFromArgs(argc, argv, "--sounds", "");
  if (sink.empty() || sounds.empty() || std::getenv("PULSE_SERVER") == nullptr) {
    std::fprintf(stderr, "usage: PULSE_SERVER=... %s --sink NAME --sounds DIR [--trials N] [--out DIR]\n", argv[0]);
    return 2;
  }
  // The player, paplay and the baseline look the sounds up by name here, as
  // the program does.
  std::filesystem::current_path(sounds);
  const std::vector<std::int16_t> startFrames = kyrrowen::ToStreamSamples(*kyrrowen::LoadWavSound(kStart));

  TBench bench(sink);
  kybench::TPreopenedStream preopened(5ms);
  // Warm: has played before and never rests during the run.
  kyrrowen::TSoundPlayer warm("kyrrowen bench", {.restAfter = 1h});
  // Rested: corked again 150 ms after each of its sounds.
  kyrrowen::TSoundPlayer rested("kyrrowen bench", {.restAfter = 150ms});
  warm.Play(kStart);
  rested.Play(kStart);
  bench.WaitQuiet(500ms);

  kybench::TSeries warmS{"player, warm", {}};
  kybench::TSeries coldS{"player, first sound", {}};
  kybench::TSeries restedS{"player, after a rest", {}};
  kybench::TSeries paplayS{"paplay", {}};
  kybench::TSeries preopenedS{"pre-opened 5 ms stream", {}};
  kybench::TSeries gapS{"player", {}};
  const auto keep = [](kybench::TSeries& series, std::optional<double> value) {
    if (value) series.values.push_back(*value);
  };

  const std::vector<std::function<void()>> contenders = {
      [&] { keep(warmS, bench.Onset([&] { warm.Play(kStart); })); },
      [&] {
        // Opened ahead, as at the program's start; the file not yet read.
        auto fresh = std::make_unique<kyrrowen::TSoundPlayer>("kyrrowen bench");
        fresh->Open();
        std::this_thread::sleep_for(300ms);
        keep(coldS, bench.Onset([&] { fresh->Play(kStart); }));
      },
      [&] { keep(restedS, bench.Onset([&] { rested.Play(kStart); })); },
      [&] {
        pid_t pid = -1;
        keep(paplayS, bench.Onset([&] { pid = Spawn({"paplay", kStart}); }));
        Reap(pid);
      },
      [&] { keep(preopenedS, bench.Onset([&] { preopened.Write(startFrames); })); },
      [&] { keep(gapS, bench.Gap(warm)); },
  };
  for (int round = 0; round < trials; ++round) {
    // A different contender goes first in each round.
    for (std::size_t i = 0; i < contenders.size(); ++i) contenders[(i + round) % contenders.size()]();
  }

  const kybench::TTable table(out, "sound");
  using kybench::TGoal;
  table.Row("Play -> first sample, against paplay", "ms", warmS, paplayS, TGoal::RatioAtMost(0.2));
  table.Row("Play -> first sample (first sound), against paplay", "ms", coldS, paplayS, TGoal::RatioAtMost(0.2));
  table.Row("Play -> first sample, against a pre-opened 5 ms stream", "ms", warmS, preopenedS, TGoal::RatioAtMost(1.3));
  table.Row("Play -> first sample after the stream rested (its cost)", "ms", restedS, warmS, TGoal::None());
  table.Row("Silence when a new sound replaces the playing one", "ms", gapS, {}, TGoal::ValueAtMost(2.0));
  return 0;
}
