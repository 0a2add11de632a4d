// Synthesises the program's sounds under their names in app/program_facts.h:
// the blade igniting, the blade retracting and five swing whooshes.
// Usage: make_sounds <output folder>
//
// Everything is computed here from fixed seeds, so every run writes the same
// bytes. Output: RIFF WAVE, PCM 16-bit, mono, 44100 Hz.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "app/program_facts.h"

namespace {

constexpr int kSampleRate = 44100;
constexpr double kRate = kSampleRate;
constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

// The steady hum of a lit blade, in Hz.
constexpr double kHumPitch = 92.0;

using Samples = std::vector<double>;

int SampleCount(double seconds) { return static_cast<int>(std::lround(seconds * kRate)); }

// 0 at x <= 0, 1 at x >= 1, smooth in between.
double SmoothStep(double x) {
  const double c = std::clamp(x, 0.0, 1.0);
  return c * c * (3.0 - 2.0 * c);
}

// A bump over u in [0, 1]: 0 at both ends, 1 at u == peak, smooth throughout.
double Bump(double u, double peak) {
  if (u <= 0.0 || u >= 1.0) return 0.0;
  if (u < peak) {
    const double s = std::sin(0.5 * kPi * u / peak);
    return s * s;
  }
  const double c = std::cos(0.5 * kPi * (u - peak) / (1.0 - peak));
  return c * c;
}

// splitmix64: small, fast and the same on every platform.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}

  // Uniform in [-1, 1).
  double Uniform() {
    state_ += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) * (2.0 / 9007199254740992.0) - 1.0;
  }

 private:
  std::uint64_t state_;
};

// Noise as a mix of white, pink (-3 dB per octave) and brown (-6 dB per octave),
// each scaled to about the same loudness.
struct NoiseColour {
  double white = 0.0;
  double pink = 0.0;
  double brown = 0.0;
};

class ColouredNoise {
 public:
  ColouredNoise(std::uint64_t seed, NoiseColour colour) : random_(seed), colour_(colour) {}

  double Next() {
    const double w = random_.Uniform();
    // Pink by a sum of one-pole filters spread over the audible range.
    pink_[0] = 0.99886 * pink_[0] + w * 0.0555179;
    pink_[1] = 0.99332 * pink_[1] + w * 0.0750759;
    pink_[2] = 0.96900 * pink_[2] + w * 0.1538520;
    pink_[3] = 0.86650 * pink_[3] + w * 0.3104856;
    pink_[4] = 0.55000 * pink_[4] + w * 0.5329522;
    pink_[5] = -0.7616 * pink_[5] - w * 0.0168980;
    const double pink =
        (pink_[0] + pink_[1] + pink_[2] + pink_[3] + pink_[4] + pink_[5] + pink_[6] + w * 0.5362) * 0.11;
    pink_[6] = w * 0.115926;
    // Brown by a leaky integrator.
    brown_ = (brown_ + 0.02 * w) / 1.02;
    return colour_.white * w * 0.6 + colour_.pink * pink + colour_.brown * brown_ * 3.5;
  }

 private:
  Random random_;
  NoiseColour colour_;
  std::array<double, 7> pink_{};
  double brown_ = 0.0;
};

// State-variable filter in trapezoidal form: stays well behaved while its
// cutoff moves from sample to sample.
class StateVariableFilter {
 public:
  struct Output {
    double low;
    double band;  // unit gain at the centre
    double high;
  };

  Output Process(double in, double cutoff, double q) {
    const double g = std::tan(kPi * std::clamp(cutoff, 10.0, 0.45 * kRate) / kRate);
    const double k = 1.0 / q;
    const double a1 = 1.0 / (1.0 + g * (g + k));
    const double a2 = g * a1;
    const double a3 = g * a2;
    const double v3 = in - ic2_;
    const double v1 = a1 * ic1_ + a2 * v3;
    const double v2 = ic2_ + a2 * ic1_ + a3 * v3;
    ic1_ = 2.0 * v1 - ic1_;
    ic2_ = 2.0 * v2 - ic2_;
    return {v2, k * v1, in - k * v1 - v2};
  }

 private:
  double ic1_ = 0.0;
  double ic2_ = 0.0;
};

// The blade's hum: a stack of harmonics played twice, the second layer a hair
// sharper, so every harmonic beats slowly against its twin; a gentle
// saturation for grit; and an electric sizzle that pulses at the hum's rate.
class Hum {
 public:
  explicit Hum(std::uint64_t seed) : sizzleNoise_(seed, {.white = 1.0}) {}

  // pitch in Hz; brightness 0 (dull) to 1 (full).
  double Next(double pitch, double brightness) {
    const double t = static_cast<double>(n_++) / kRate;
    // A slow drift keeps the hum from sounding like a test tone.
    const double drift = 1.0 + 0.004 * std::sin(kTwoPi * 0.37 * t) + 0.0025 * std::sin(kTwoPi * 1.13 * t + 1.0);
    const double f = pitch * drift;
    phaseA_ = std::fmod(phaseA_ + f / kRate, 1.0);
    phaseB_ = std::fmod(phaseB_ + f * kTwin / kRate, 1.0);

    const double b = std::clamp(brightness, 0.0, 1.0);
    double sum = 0.0;
    double norm = 0.0;
    for (std::size_t i = 0; i < kPartials.size(); ++i) {
      const Partial& p = kPartials[i];
      const double amp = p.amplitude * std::pow(0.12 + 0.88 * b, static_cast<double>(i) * 0.6);
      // Partials above the Nyquist limit would fold back as noise.
      if (p.harmonic * f * kTwin >= 0.45 * kRate) continue;
      sum += amp * (std::sin(kTwoPi * p.harmonic * phaseA_ + p.offsetA) +
                    kTwinLevel * std::sin(kTwoPi * p.harmonic * phaseB_ + p.offsetB));
      norm += amp * (1.0 + kTwinLevel);
    }
    const double tone = std::tanh(1.8 * sum / norm) / std::tanh(1.8);

    // Sizzle: bright noise gated by the hum's own cycle.
    const double gate = 0.5 + 0.5 * std::sin(kTwoPi * phaseA_);
    const double sizzle = sizzleFilter_.Process(sizzleNoise_.Next(), 3800.0, 0.8).band * gate * gate * gate;
    return 0.86 * tone + 0.4 * b * sizzle;
  }

 private:
  struct Partial {
    double harmonic;
    double amplitude;
    double offsetA;
    double offsetB;
  };
  static constexpr double kTwin = 1.0075;
  static constexpr double kTwinLevel = 0.55;
  static constexpr std::array<Partial, 11> kPartials{{
      {1.0, 1.00, 0.0, 0.7},
      {2.0, 0.62, 0.4, 2.1},
      {3.0, 0.40, 1.3, 0.2},
      {4.0, 0.26, 2.2, 1.6},
      {5.0, 0.17, 0.9, 2.9},
      {6.0, 0.12, 2.7, 0.5},
      {7.0, 0.08, 1.8, 1.1},
      {9.0, 0.05, 0.3, 2.4},
      {11.0, 0.03, 2.0, 0.8},
      {13.0, 0.02, 1.2, 2.6},
      {15.0, 0.015, 2.5, 0.1},
  }};

  ColouredNoise sizzleNoise_;
  StateVariableFilter sizzleFilter_;
  double phaseA_ = 0.0;
  double phaseB_ = 0.0;
  long n_ = 0;
};

// Every sound begins at its first sample, as its moment does: it is loud
// within half a millisecond. This fade only keeps the first step from
// clicking.
constexpr double kAttackFade = 0.0003;

// Scales the sound to the given peak, then fades its edges (in over
// kAttackFade) so that the first and last samples are silent.
void Finish(Samples& s, double peak, double fadeOut) {
  double max = 0.0;
  for (const double v : s) max = std::max(max, std::abs(v));
  if (max > 0.0) {
    for (double& v : s) v *= peak / max;
  }
  const int in = SampleCount(kAttackFade);
  const int out = SampleCount(fadeOut);
  const int n = static_cast<int>(s.size());
  for (int i = 0; i < n; ++i) {
    double g = 1.0;
    if (i < in) g *= std::pow(std::sin(0.5 * kPi * i / in), 2.0);
    if (i >= n - out) g *= std::pow(std::sin(0.5 * kPi * (n - 1 - i) / out), 2.0);
    s[static_cast<std::size_t>(i)] *= g;
  }
  if (!s.empty()) {
    s.front() = 0.0;
    s.back() = 0.0;
  }
}

// The blade comes alive: a burst of hiss that brightens as it climbs, and the
// hum winding up from a low growl to its steady pitch, then dying away.
Samples Ignite() {
  constexpr double kLength = 1.3;
  const int n = SampleCount(kLength);
  Samples s(static_cast<std::size_t>(n));
  Hum hum(0x1617);
  ColouredNoise noise(0x4F4, {.white = 0.45, .pink = 0.55});
  StateVariableFilter noiseFilter;
  for (int i = 0; i < n; ++i) {
    const double t = i / kRate;
    const double rise = 1.0 - std::exp(-t / 0.15);
    const double swell = 1.0 + 0.05 * std::exp(-std::pow((t - 0.36) / 0.12, 2.0));
    const double pitch = kHumPitch * (0.32 + 0.68 * rise) * swell;
    const double brightness = 0.2 + 0.8 * (1.0 - std::exp(-t / 0.22));
    const double attack = SmoothStep(t / 0.14);
    const double release = 1.0 - SmoothStep((t - 0.78) / (kLength - 0.78));
    const double humLevel = attack * release * (1.0 + 0.25 * std::exp(-std::pow((t - 0.3) / 0.1, 2.0)));

    // The hiss sweeps upwards as the blade extends.
    const double hissCentre = 500.0 * std::pow(9.0, SmoothStep(t / 0.35));
    const double hissEnv = (0.5 + 0.5 * SmoothStep(t / 0.03)) * std::exp(-t / 0.18);
    const double hiss = noiseFilter.Process(noise.Next(), hissCentre, 1.3).band * hissEnv;

    s[static_cast<std::size_t>(i)] = 0.8 * humLevel * hum.Next(pitch, brightness) + 2.4 * hiss;
  }
  Finish(s, 0.70, 0.05);
  return s;
}

// The blade collapses: the hum winds down, ever faster and duller, with a
// falling rush of air.
Samples Retract() {
  constexpr double kLength = 1.0;
  const int n = SampleCount(kLength);
  Samples s(static_cast<std::size_t>(n));
  Hum hum(0x2A2A);
  ColouredNoise noise(0x5E5, {.white = 0.25, .pink = 0.75});
  StateVariableFilter noiseFilter;
  for (int i = 0; i < n; ++i) {
    const double t = i / kRate;
    const double u = t / kLength;
    const double fall = std::pow(u, 1.5);
    const double pitch = kHumPitch * (1.04 - 0.74 * fall);
    const double brightness = 1.0 - 0.85 * std::pow(u, 0.8);
    const double humLevel = (1.0 + 0.2 * std::exp(-std::pow((t - 0.06) / 0.05, 2.0))) * std::pow(1.0 - u, 1.1);

    const double rushCentre = 2800.0 * std::pow(0.09, SmoothStep(t / 0.55));
    const double rushEnv = Bump(t / 0.6, 0.18);
    const double rush = noiseFilter.Process(noise.Next(), rushCentre, 1.1).band * rushEnv;

    s[static_cast<std::size_t>(i)] = 0.85 * humLevel * hum.Next(pitch, brightness) + 0.55 * rush;
  }
  Finish(s, 0.70, 0.04);
  return s;
}

// One swing: how it moves, how it sounds.
struct Swing {
  double length;       // seconds
  double peak;         // where the swing is fastest, as a part of its length
  double doppler;      // how far the hum's pitch climbs at the fastest point
  double lateDrop;     // how far it falls below the rest pitch as the blade moves away
  double startCentre;  // the whoosh's band centre at the start, Hz
  double peakCentre;   // ... at the fastest point
  double endCentre;    // ... at the end
  double q;            // the whoosh's band width: high is narrow and whistling
  NoiseColour colour;  // the air's grain
  double secondSwell;  // strength of a second pass (a twirl); 0 for one pass
  double humShare;     // how much of the hum comes through
  std::uint64_t seed;
};

constexpr std::array<Swing, kyrrowen::kSwingSounds.size()> kSwings{{
    // A quick, clean cut.
    {0.42, 0.40, 0.10, 0.30, 500.0, 2200.0, 700.0, 1.4, {.white = 0.2, .pink = 0.8}, 0.0, 0.55, 0x51},
    // A broad, heavy sweep.
    {0.56, 0.45, 0.16, 0.40, 300.0, 1400.0, 380.0, 1.0, {.pink = 0.5, .brown = 0.5}, 0.0, 0.65, 0x52},
    // A fast flick that whistles.
    {0.36, 0.33, 0.22, 0.25, 900.0, 4200.0, 1200.0, 2.2, {.white = 0.6, .pink = 0.4}, 0.0, 0.45, 0x53},
    // A slow, deep arc.
    {0.66, 0.55, 0.08, 0.45, 200.0, 900.0, 260.0, 0.8, {.pink = 0.2, .brown = 0.8}, 0.0, 0.75, 0x54},
    // A twirl: two passes, the second weaker.
    {0.50, 0.22, 0.13, 0.20, 400.0, 2800.0, 500.0, 1.6, {.pink = 1.0}, 0.75, 0.55, 0x55},
}};

Samples MakeSwing(const Swing& w) {
  const int n = SampleCount(w.length);
  Samples s(static_cast<std::size_t>(n));
  Hum hum(w.seed * 7919);
  ColouredNoise noise(w.seed, w.colour);
  StateVariableFilter noiseFilter;
  StateVariableFilter humFilter;
  for (int i = 0; i < n; ++i) {
    const double t = i / kRate;
    const double u = t / w.length;
    // How fast the blade moves, 0 to 1. A twirl is two passes: the first over
    // the first half, the second, weaker one over the rest.
    const double speed = w.secondSwell > 0.0
                             ? std::max(Bump(u / 0.56, w.peak / 0.56), w.secondSwell * Bump((u - 0.36) / 0.64, 0.5))
                             : Bump(u, w.peak);
    const double shaped = std::pow(speed, 1.4);

    // Doppler: the pitch climbs while the blade rushes past, then sinks below
    // its rest value as it moves away.
    const double away = SmoothStep((u - w.peak) / (1.0 - w.peak));
    const double pitch = kHumPitch * (1.0 + w.doppler * speed - w.doppler * w.lateDrop * away);
    // The lit blade hums from the swing's first sample; the hum fades out
    // with the swing.
    const double edge = SmoothStep((w.length - t) / 0.07);
    const double humLevel = w.humShare * edge * (0.4 + 0.6 * speed);
    const double humTone = hum.Next(pitch, 0.45 + 0.55 * speed);
    const double humOut = humFilter.Process(humTone, 500.0 + 3500.0 * shaped, 0.75).low;

    // The whoosh: coloured noise through a band that follows the blade's speed.
    const double restCentre = w.startCentre * std::pow(w.endCentre / w.startCentre, u);
    const double centre = restCentre * std::pow(w.peakCentre / restCentre, speed);
    const double buzz = 1.0 + 0.35 * std::sin(kTwoPi * kHumPitch * t);
    const double whoosh = noiseFilter.Process(noise.Next(), centre * (0.85 + 0.15 * speed), w.q).band;

    s[static_cast<std::size_t>(i)] = humLevel * humOut + 1.1 * shaped * whoosh * buzz;
  }
  Finish(s, 0.74, 0.03);
  return s;
}

void PutLittleEndian(std::vector<char>& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// RIFF WAVE, PCM 16-bit mono.
bool WriteWav(const std::filesystem::path& path, std::span<const double> samples) {
  const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
  std::vector<char> out;
  out.reserve(44 + dataBytes);
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  PutLittleEndian(out, 36 + dataBytes, 4);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  PutLittleEndian(out, 16, 4);               // fmt chunk size
  PutLittleEndian(out, 1, 2);                // PCM
  PutLittleEndian(out, 1, 2);                // channels
  PutLittleEndian(out, kSampleRate, 4);      // frames per second
  PutLittleEndian(out, kSampleRate * 2, 4);  // bytes per second
  PutLittleEndian(out, 2, 2);                // bytes per frame
  PutLittleEndian(out, 16, 2);               // bits per sample
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  PutLittleEndian(out, dataBytes, 4);
  for (const double v : samples) {
    const auto q = static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0));
    PutLittleEndian(out, static_cast<std::uint16_t>(q), 2);
  }
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(out.data(), static_cast<std::streamsize>(out.size()));
  return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argc > 0 ? argv[0] : "make_sounds");
    return 2;
  }
  try {
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    struct Named {
      std::string name;
      Samples samples;
    };
    std::vector<Named> sounds;
    sounds.push_back({kyrrowen::kIgniteSound, Ignite()});
    sounds.push_back({kyrrowen::kRetractSound, Retract()});
    for (std::size_t i = 0; i < kSwings.size(); ++i) {
      sounds.push_back({kyrrowen::kSwingSounds[i], MakeSwing(kSwings[i])});
    }
    for (const Named& sound : sounds) {
      if (!WriteWav(folder / sound.name, sound.samples)) {
        std::fprintf(stderr, "make_sounds: cannot write %s\n", (folder / sound.name).c_str());
        return 1;
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_sounds: %s\n", e.what());
    return 1;
  }
  return 0;
}
