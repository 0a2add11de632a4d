// Records a sound server's source and prints when each sound began: the
// arrival (CLOCK_MONOTONIC, seconds) of the first frame above 0.5 % of full
// scale after at least 300 ms below it. With --ready FILE, creates FILE
// once it records.
//
//   PULSE_SERVER=... onset_recorder --source NAME --seconds S [--fragment-ms M] [--ready FILE]
#include <chrono>
#include <cstdio>
#include <thread>

#include "bench/bench_table.h"
#include "bench/pulse_client.h"

int main(int argc, char** argv) {
  const std::string source = kybench::TextFromArgs(argc, argv, "--source", "");
  const int seconds = kybench::IntFromArgs(argc, argv, "--seconds", 10);
  const int fragmentMs = kybench::IntFromArgs(argc, argv, "--fragment-ms", 10);
  if (source.empty()) {
    std::fprintf(stderr, "usage: %s --source NAME --seconds S\n", argv[0]);
    return 2;
  }
  constexpr int kSound = 160;
  constexpr std::size_t kQuietFrames = 44100 * 300 / 1000;
  kybench::TRecorder recorder(source, std::chrono::milliseconds(fragmentMs));
  const std::string ready = kybench::TextFromArgs(argc, argv, "--ready", "");
  if (!ready.empty()) std::fclose(std::fopen(ready.c_str(), "w"));
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const std::vector<int> levels = recorder.Levels();
  std::size_t quiet = kQuietFrames;  // silence before the recording counts
  for (std::size_t i = 0; i < levels.size(); ++i) {
    if (levels[i] >= kSound) {
      if (quiet >= kQuietFrames) {
        const auto arrival = recorder.ArrivalOf(i).time_since_epoch();
        std::printf("%.6f\n", std::chrono::duration<double>(arrival).count());
      }
      quiet = 0;
    } else {
      ++quiet;
    }
  }
  return 0;
}
