/*
 * Reads WAV bytes into a WavFile and measures sounds by level, pitch, brightness and likeness.
 * Parsing collects faults as text instead of throwing, and fills in samples only for 16-bit mono
 * PCM. ToUnit scales those samples to the range -1 to 1, which is the form the measuring functions
 * work on. The frequency measures and the correlation share one transform helper, which pads its
 * input with zeros to a power of two.
 */
#include "tests/assets/wav_reader.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <fstream>
#include <iterator>
#include <numbers>

namespace kyrrowen::test {
namespace {

// Starts at the highest byte and shifts down to the lowest, so 44 AC 00 00 gives 44100. The caller
// must have checked that the bytes exist, and at most four fit the result.
std::uint32_t Le(std::span<const std::uint8_t> b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b[at + static_cast<std::size_t>(i)];
  return v;
}

// The array type takes a four-letter literal with its closing null, which is not compared. Nothing
// is bounds-checked, so four bytes must be present at the offset.
bool TagAt(std::span<const std::uint8_t> b, std::size_t at, const char (&tag)[5]) {
  return std::equal(tag, tag + 4, b.begin() + static_cast<std::ptrdiff_t>(at),
                    [](char t, std::uint8_t c) { return static_cast<std::uint8_t>(t) == c; });
}

using Complex = std::complex<double>;

// A power of two comes back unchanged, and 0 gives 1.
std::size_t NextPowerOfTwo(std::size_t n) {
  std::size_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

// In-place radix-2 transform; `inverse` flips the sign of the exponent
// (without the 1/n scaling).
void Fft(std::vector<Complex>& a, bool inverse) {
  // Must be a power of two, because both loops below work by halving and doubling.
  const std::size_t n = a.size();
  // Puts the entries in bit-reversed order: j counts up like i but with its bits mirrored, so for
  // n = 8 entry 1 trades places with entry 4. Swapping only when i < j keeps a pair from being
  // swapped back.
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  // Joins transforms of half the length into longer ones, from pairs up to the whole array.
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const double angle = 2.0 * std::numbers::pi / static_cast<double>(len) * (inverse ? 1.0 : -1.0);
    const Complex step(std::cos(angle), std::sin(angle));
    for (std::size_t i = 0; i < n; i += len) {
      Complex w(1.0, 0.0);
      for (std::size_t k = 0; k < len / 2; ++k) {
        const Complex u = a[i + k];
        const Complex v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
        w *= step;
      }
    }
  }
}

std::vector<Complex> Spectrum(std::span<const double> s, std::size_t minimumSize, bool hann) {
  // Entries past the input stay zero. The padding gives a finer grid: 4410 samples at 44100 Hz
  // padded to 131072 have bins about 0.34 Hz apart.
  std::vector<Complex> a(NextPowerOfTwo(std::max(minimumSize, s.size())));
  const double n = static_cast<double>(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // The Hann window falls to zero at both ends, which stops the cut edges from smearing energy
    // over distant bins.
    const double w = hann ? 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / (n - 1.0)) : 1.0;
    a[i] = s[i] * w;
  }
  Fft(a, false);
  return a;
}

}  // namespace

WavFile ParseWav(std::span<const std::uint8_t> b) {
  WavFile w;
  auto fault = [&w](std::string text) { w.faults.push_back(std::move(text)); };
  if (b.size() < 12 || !TagAt(b, 0, "RIFF") || !TagAt(b, 8, "WAVE")) {
    fault("not a RIFF WAVE file");
    return w;
  }
  // The 64-bit constant keeps the sum from wrapping when the size field is close to 4 GiB.
  if (Le(b, 4, 4) + 8ULL != b.size()) {
    fault("RIFF size " + std::to_string(Le(b, 4, 4)) + " does not match the file size " + std::to_string(b.size()));
  }

  bool haveFormat = false;
  std::size_t dataAt = 0;
  std::size_t dataSize = 0;
  int dataChunks = 0;
  std::size_t at = 12;
  while (at < b.size()) {
    if (at + 8 > b.size()) {
      fault("truncated chunk header at " + std::to_string(at));
      break;
    }
    const std::size_t size = Le(b, at + 4, 4);
    const std::size_t body = at + 8;
    // Stops at the first overrun, since without a trustworthy size the next header can't be found.
    if (body + size > b.size()) {
      fault("chunk at " + std::to_string(at) + " runs past the end of the file");
      break;
    }
    if (TagAt(b, at, "fmt ")) {
      if (haveFormat) fault("more than one fmt chunk");
      if (size < 16) {
        fault("fmt chunk too short");
      } else {
        haveFormat = true;
        w.audioFormat = static_cast<std::uint16_t>(Le(b, body, 2));
        w.channels = static_cast<std::uint16_t>(Le(b, body + 2, 2));
        w.sampleRate = Le(b, body + 4, 4);
        w.byteRate = Le(b, body + 8, 4);
        w.blockAlign = static_cast<std::uint16_t>(Le(b, body + 12, 2));
        w.bitsPerSample = static_cast<std::uint16_t>(Le(b, body + 14, 2));
      }
    } else if (TagAt(b, at, "data")) {
      if (!haveFormat) fault("data chunk before the fmt chunk");
      ++dataChunks;
      dataAt = body;
      dataSize = size;
    }
    // Chunks start at even offsets, so a 3-byte body is followed by one pad byte and the next
    // header lies 12 bytes on.
    at = body + size + (size & 1);
  }
  if (!haveFormat) fault("no fmt chunk");
  if (dataChunks != 1) fault("expected one data chunk, found " + std::to_string(dataChunks));
  // The checks below use fields from both chunks, so they would mean nothing here.
  if (!haveFormat || dataChunks != 1) return w;

  // Bits are rounded up to whole bytes: 12 bits take 2.
  if (w.blockAlign != w.channels * ((w.bitsPerSample + 7) / 8)) fault("block align does not fit channels and bits");
  if (w.byteRate != w.sampleRate * w.blockAlign) fault("byte rate is not sample rate times block align");
  // Testing for zero first keeps the remainder from dividing by zero.
  if (w.blockAlign == 0 || dataSize % w.blockAlign != 0) fault("data size is not a whole number of frames");
  // Other formats leave samples empty without adding a fault.
  if (w.audioFormat == 1 && w.channels == 1 && w.bitsPerSample == 16) {
    w.samples.resize(dataSize / 2);
    for (std::size_t i = 0; i < w.samples.size(); ++i) {
      // Going through 16 unsigned bits restores the sign: 0xFFFF becomes -1.
      w.samples[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(Le(b, dataAt + 2 * i, 2)));
    }
  }
  return w;
}

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that can't be opened gives no bytes, which ParseWav then reports as not a RIFF WAVE
  // file.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

WavFile ReadWav(const std::filesystem::path& path) {
  const std::vector<std::uint8_t> bytes = ReadBytes(path);
  return ParseWav(bytes);
}

std::vector<double> ToUnit(std::span<const std::int16_t> samples) {
  std::vector<double> out(samples.size());
  // -32768 maps to exactly -1, and 32767 to just below 1.
  std::transform(samples.begin(), samples.end(), out.begin(), [](std::int16_t v) { return v / 32768.0; });
  return out;
}

// The floor avoids the logarithm of zero and makes silence -240 dB.
double Dbfs(double value) { return 20.0 * std::log10(std::max(value, 1e-12)); }

double PeakOf(std::span<const double> s) {
  double peak = 0.0;
  for (const double v : s) peak = std::max(peak, std::abs(v));
  return peak;
}

double RmsOf(std::span<const double> s) {
  if (s.empty()) return 0.0;
  double sum = 0.0;
  for (const double v : s) sum += v * v;
  return std::sqrt(sum / static_cast<double>(s.size()));
}

double DominantFrequency(std::span<const double> window, double sampleRate, double low, double high) {
  const std::vector<Complex> a = Spectrum(window, 1 << 17, true);
  const double binHz = sampleRate / static_cast<double>(a.size());
  const auto first = static_cast<std::size_t>(std::ceil(low / binHz));
  const auto last = std::min(static_cast<std::size_t>(high / binHz), a.size() / 2);
  std::size_t best = first;
  for (std::size_t k = first; k <= last; ++k) {
    if (std::norm(a[k]) > std::norm(a[best])) best = k;
  }
  return static_cast<double>(best) * binHz;
}

// Scores each candidate by the product of its first three harmonics, added up as logarithms. A
// single loud overtone therefore can't win by itself: for a 100 Hz hum with a strong 200 Hz
// partial, the candidate 200 also needs energy at 400 and 600.
double Pitch(std::span<const double> window, double sampleRate, double low, double high) {
  const std::vector<Complex> a = Spectrum(window, 1 << 17, true);
  const double binHz = sampleRate / static_cast<double>(a.size());
  // Strongest bin near f, so that harmonics between bins still count.
  auto near = [&](double f) {
    const auto k = static_cast<std::size_t>(std::lround(f / binHz));
    double best = 0.0;
    // Looks two bins to either side. The test on k keeps the unsigned index from going below zero,
    // and a harmonic above half the sample rate counts as 0.
    for (std::size_t j = k > 2 ? k - 2 : 0; j <= k + 2 && j < a.size() / 2; ++j) best = std::max(best, std::abs(a[j]));
    return best;
  };
  double bestScore = -1e300;
  double bestF = low;
  for (double f = low; f <= high; f += binHz) {
    // The small addend keeps the logarithm finite. In pure silence the scores tie and the lowest
    // frequency is returned.
    const double score = std::log(near(f) + 1e-9) + std::log(near(2.0 * f) + 1e-9) + std::log(near(3.0 * f) + 1e-9);
    if (score > bestScore) {
      bestScore = score;
      bestF = f;
    }
  }
  return bestF;
}

double SpectralCentroid(std::span<const double> s, double sampleRate) {
  const std::vector<Complex> a = Spectrum(s, 0, false);
  const double binHz = sampleRate / static_cast<double>(a.size());
  double weighted = 0.0;
  double total = 0.0;
  // Skips bin 0, so a constant offset adds nothing to the weighting.
  for (std::size_t k = 1; k < a.size() / 2; ++k) {
    weighted += static_cast<double>(k) * binHz * std::norm(a[k]);
    total += std::norm(a[k]);
  }
  return total > 0.0 ? weighted / total : 0.0;
}

double MaxCorrelation(std::span<const double> a, std::span<const double> b, std::size_t maxShift) {
  // Room for both lengths keeps the two ends from overlapping when shifts wrap round.
  const std::size_t n = NextPowerOfTwo(a.size() + b.size());
  std::vector<Complex> fa = Spectrum(a, n, false);
  const std::vector<Complex> fb = Spectrum(b, n, false);
  // Multiplying by the conjugate and transforming back gives the correlation at every shift at
  // once, far quicker than summing each shift separately.
  for (std::size_t k = 0; k < n; ++k) fa[k] *= std::conj(fb[k]);
  Fft(fa, true);
  double energyA = 0.0;
  double energyB = 0.0;
  for (const double v : a) energyA += v * v;
  for (const double v : b) energyB += v * v;
  // The factor n makes up for the missing scaling of the inverse transform, so a sound compared
  // with itself scores 1 whatever its volume.
  const double norm = std::sqrt(energyA * energyB) * static_cast<double>(n);
  if (norm == 0.0) return 0.0;
  // Entry k holds the correlation at shift k; shifts below zero wrap round.
  double best = 0.0;
  for (std::size_t k = 0; k <= std::min(maxShift, n - 1); ++k) {
    best = std::max(best, std::abs(fa[k].real()) / norm);
    // Negative shifts sit at the end of the array, and the remainder maps shift 0 back to entry 0.
    // Taking the absolute value lets an inverted copy count as alike.
    best = std::max(best, std::abs(fa[(n - k) % n].real()) / norm);
  }
  return best;
}

}  // namespace kyrrowen::test
