// A strict reader of RIFF WAVE files and a few measures of their sound, for
// checking the program's sounds the way a listener or a decoder would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace kyrrowen::test {

struct WavFile {
  std::uint16_t audioFormat = 0;  // 1: integer PCM
  std::uint16_t channels = 0;
  std::uint32_t sampleRate = 0;
  std::uint32_t byteRate = 0;
  std::uint16_t blockAlign = 0;
  std::uint16_t bitsPerSample = 0;
  std::vector<std::int16_t> samples;  // only when 16-bit mono PCM
  // Everything that is wrong with the file's layout; empty for a sound file.
  std::vector<std::string> faults;
};

// Parses `bytes` as a RIFF WAVE file. Never throws on bad input: every fault
// found lands in `faults`.
WavFile ParseWav(std::span<const std::uint8_t> bytes);
WavFile ReadWav(const std::filesystem::path& path);

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path);

// Samples as fractions of full scale, -1 to 1.
std::vector<double> ToUnit(std::span<const std::int16_t> samples);

// Level of `value` (a fraction of full scale) in dBFS.
double Dbfs(double value);

double PeakOf(std::span<const double> s);
double RmsOf(std::span<const double> s);

// The frequency between `low` and `high` Hz with the most energy in the
// window, measured with a Hann window and a resolution below 1 Hz.
double DominantFrequency(std::span<const double> window, double sampleRate, double low, double high);

// The pitch between `low` and `high` Hz of a harmonic sound in the window:
// the fundamental whose first three harmonics together are strongest, so a
// weak fundamental does not make it jump an octave.
double Pitch(std::span<const double> window, double sampleRate, double low, double high);

// The energy-weighted mean frequency of the whole sound, in Hz.
double SpectralCentroid(std::span<const double> s, double sampleRate);

// The largest normalised correlation of `a` and `b` over shifts of up to
// `maxShift` samples either way; 1 for copies, near 0 for unrelated sounds.
double MaxCorrelation(std::span<const double> a, std::span<const double> b, std::size_t maxShift);

}  // namespace kyrrowen::test
