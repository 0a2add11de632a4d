// Which of the program's sound files a recorded stretch of sound is: the
// host-side checks of the program sessions name each heard sound with it.
//
//   sound_match CAPTURE START FILE...
//
// CAPTURE holds signed 16-bit mono samples at 44100 Hz (what the guest's
// recorder wrote); START is where the stretch begins, in seconds from the
// capture's first sample. Each FILE's beginning (from its first loud 10 ms,
// at most 0.25 s of it) is slid over the capture within 50 ms of START; the
// best normalised correlation is its score, 1 for the same waveform at any
// volume, lower for another sound. A stretch is rarely the whole file: a
// player may cut it short, or stall within it; a stall is a run of exact
// zeros, and those runs are left out from START on, up to a silence of
// 1.5 s.
//
// Prints one line a file, the best first: "SCORE NAME" (NAME without its
// folder). Exits 1 when a file or the capture cannot be read, 2 on a wrong
// command line.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/wav_file.h"

namespace {

constexpr std::uint32_t kRate = 44100;
constexpr std::size_t kWindow = kRate / 100;  // 10 ms, as the checks find sounds
constexpr std::size_t kTemplate = kRate / 4;  // 0.25 s
constexpr std::size_t kSearch = kRate / 20;   // 50 ms either way
constexpr double kLoud = 0.01 * 32768.0;      // RMS over a window
// Zeros in a row from this many on are a stall, not the sound's own, up to
// a silence this long, which ends the stretch (the checks join stretches
// over shorter silences).
constexpr std::size_t kStall = 32;
constexpr std::size_t kSilence = kRate * 3 / 2;

using TSamples = std::vector<double>;

std::optional<TSamples> ReadCapture(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  TSamples samples(bytes.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const auto low = static_cast<std::uint8_t>(bytes[2 * i]);
    const auto high = static_cast<std::uint8_t>(bytes[2 * i + 1]);
    samples[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
  }
  return samples;
}

// The first channel of a file at the capture's rate, in 16-bit steps.
std::optional<TSamples> ReadSoundFile(const std::filesystem::path& path) {
  const auto sound = kyrrowen::LoadWavSound(path);
  if (!sound || sound->sampleRate != kRate || sound->channels == 0) return std::nullopt;
  const auto channels = static_cast<std::size_t>(sound->channels);
  TSamples samples(sound->samples.size() / channels);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = std::round(sound->samples[i * channels] * 32768.0);
  return samples;
}

// Where the first 10 ms window above the loudness threshold starts.
std::size_t FirstLoud(const TSamples& samples) {
  for (std::size_t start = 0; start + kWindow <= samples.size(); start += kWindow) {
    double energy = 0.0;
    for (std::size_t i = start; i < start + kWindow; ++i) energy += samples[i] * samples[i];
    if (std::sqrt(energy / kWindow) > kLoud) return start;
  }
  return 0;
}

// The capture from kSearch before `at` on, long enough for any pattern,
// with the stalls after `at` left out.
TSamples Heard(const TSamples& capture, std::size_t at) {
  at = std::min(at, capture.size());
  const std::size_t first = at > kSearch ? at - kSearch : 0;
  const std::size_t wanted = at - first + kSearch + kTemplate;
  TSamples heard(capture.begin() + static_cast<std::ptrdiff_t>(first),
                 capture.begin() + static_cast<std::ptrdiff_t>(at));
  for (std::size_t i = at; i < capture.size() && heard.size() < wanted;) {
    std::size_t zeros = 0;
    while (zeros < kSilence && i + zeros < capture.size() && capture[i + zeros] == 0.0) ++zeros;
    if (zeros >= kSilence) break;
    if (zeros < kStall) heard.insert(heard.end(), zeros, 0.0);
    i += zeros;
    if (i < capture.size()) heard.push_back(capture[i++]);
  }
  return heard;
}

// The best normalised correlation of `pattern` with `heard` at any offset.
double BestCorrelation(const TSamples& heard, const TSamples& pattern) {
  double patternEnergy = 0.0;
  for (const double v : pattern) patternEnergy += v * v;
  if (patternEnergy == 0.0 || heard.size() < pattern.size()) return 0.0;
  double best = 0.0;
  for (std::size_t offset = 0; offset + pattern.size() <= heard.size(); ++offset) {
    double product = 0.0;
    double energy = 0.0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
      const double v = heard[offset + i];
      product += v * pattern[i];
      energy += v * v;
    }
    if (energy > 0.0) best = std::max(best, product / std::sqrt(energy * patternEnergy));
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: sound_match CAPTURE START FILE...\n");
    return 2;
  }
  char* end = nullptr;
  const double start = std::strtod(argv[2], &end);
  if (end == argv[2] || *end != '\0' || !std::isfinite(start) || start < 0.0) {
    std::fprintf(stderr, "sound_match: START must be seconds from the capture's start, not \"%s\"\n", argv[2]);
    return 2;
  }
  const auto capture = ReadCapture(argv[1]);
  if (!capture) {
    std::fprintf(stderr, "sound_match: cannot read %s\n", argv[1]);
    return 1;
  }
  const TSamples heard = Heard(*capture, static_cast<std::size_t>(std::lround(start * kRate)));

  std::vector<std::pair<double, std::string>> scores;
  for (int n = 3; n < argc; ++n) {
    const std::filesystem::path path = argv[n];
    const auto sound = ReadSoundFile(path);
    if (!sound) {
      std::fprintf(stderr, "sound_match: cannot read %s as 16-bit PCM at 44100 Hz\n", argv[n]);
      return 1;
    }
    const std::size_t from = FirstLoud(*sound);
    const std::size_t length = std::min(kTemplate, sound->size() - from);
    const TSamples pattern(sound->begin() + static_cast<std::ptrdiff_t>(from),
                           sound->begin() + static_cast<std::ptrdiff_t>(from + length));
    scores.emplace_back(BestCorrelation(heard, pattern), path.filename().string());
  }
  std::stable_sort(scores.begin(), scores.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (const auto& [score, name] : scores) std::printf("%.3f %s\n", score, name.c_str());
  return 0;
}
