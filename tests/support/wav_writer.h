// Test support: WAV files written byte by byte, in any of the layouts that
// users' sound files come in (8-, 16-, 24-bit integer and 32-bit float
// samples, the plain and the extensible format header, any rate and channel
// count), and the tones to fill them with.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace wmtest {

struct TWavFormat {
  std::uint16_t channels = 1;
  std::uint32_t rate = 44100;
  std::uint16_t bits = 16;    // 8, 16, 24 or 32 (with floatSamples)
  bool floatSamples = false;  // IEEE float instead of integer PCM
  bool extensible = false;    // WAVE_FORMAT_EXTENSIBLE's header
};

namespace wavdetail {

inline void Put(std::vector<std::uint8_t>& b, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
inline void Tag(std::vector<std::uint8_t>& b, const char* tag) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(tag[i]));
}

inline std::int32_t Quantise(double value, int bits) {
  const double full = std::ldexp(1.0, bits - 1);
  return static_cast<std::int32_t>(
      std::clamp(std::lround(value * full), static_cast<long>(-full), static_cast<long>(full) - 1));
}

}  // namespace wavdetail

// The bytes of a WAV file of `samples` (interleaved frames, -1 to 1) in
// `format`: the RIFF header, the format chunk (16 bytes, or 40 when
// extensible), a fact chunk for float samples, and the data chunk. A plain
// integer file has the canonical 44-byte header, data from byte 44 on.
inline std::vector<std::uint8_t> WavBytes(const TWavFormat& format, std::span<const double> samples) {
  using namespace wavdetail;
  const std::uint16_t bytesPerSample = format.bits / 8;
  const std::uint16_t blockAlign = static_cast<std::uint16_t>(format.channels * bytesPerSample);
  const auto dataBytes = static_cast<std::uint32_t>(samples.size() * bytesPerSample);
  const std::uint16_t tag = format.extensible ? 0xFFFE : format.floatSamples ? 3 : 1;

  std::vector<std::uint8_t> body;
  Tag(body, "WAVE");
  Tag(body, "fmt ");
  Put(body, format.extensible ? 40 : 16, 4);
  Put(body, tag, 2);
  Put(body, format.channels, 2);
  Put(body, format.rate, 4);
  Put(body, format.rate * blockAlign, 4);
  Put(body, blockAlign, 2);
  Put(body, format.bits, 2);
  if (format.extensible) {
    Put(body, 22, 2);                                // the extension's size
    Put(body, format.bits, 2);                       // valid bits
    Put(body, format.channels == 1 ? 0x4 : 0x3, 4);  // front centre; front left and right
    // The sub-format GUID: PCM (1) or float (3) on KSDATAFORMAT's base.
    Put(body, format.floatSamples ? 3 : 1, 4);
    for (const std::uint8_t byte : {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}) {
      body.push_back(byte);
    }
  }
  if (format.floatSamples) {
    Tag(body, "fact");
    Put(body, 4, 4);
    Put(body, static_cast<std::uint32_t>(samples.size() / std::max<std::uint16_t>(format.channels, 1)), 4);
  }
  Tag(body, "data");
  Put(body, dataBytes, 4);
  for (const double value : samples) {
    if (format.floatSamples) {
      const auto sample = static_cast<float>(value);
      std::uint32_t raw = 0;
      std::memcpy(&raw, &sample, sizeof raw);
      Put(body, raw, 4);
    } else if (format.bits == 8) {
      body.push_back(static_cast<std::uint8_t>(128 + Quantise(value, 8)));  // unsigned
    } else {
      Put(body, static_cast<std::uint32_t>(Quantise(value, format.bits)), bytesPerSample);
    }
  }
  if (dataBytes % 2 == 1) body.push_back(0);  // chunks are padded to even sizes

  std::vector<std::uint8_t> file;
  file.reserve(8 + body.size());
  Tag(file, "RIFF");
  Put(file, static_cast<std::uint32_t>(body.size()), 4);
  for (const std::uint8_t byte : body) file.push_back(byte);
  return file;
}

inline void WriteFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

inline void WriteWav(const std::filesystem::path& path, const TWavFormat& format, std::span<const double> samples) {
  WriteFile(path, WavBytes(format, samples));
}

// A sine tone of `seconds` at `amplitude` (a fraction of full scale) with
// fades of `fade` seconds at both ends, the same on every channel.
inline std::vector<double> Tone(double frequency, double seconds, double amplitude, std::uint32_t rate,
                                int channels = 1, double fade = 0.010) {
  const auto count = static_cast<std::size_t>(seconds * rate);
  const double fadeFrames = std::max(fade * rate, 1.0);
  std::vector<double> samples;
  samples.reserve(count * static_cast<std::size_t>(channels));
  for (std::size_t i = 0; i < count; ++i) {
    const double at = static_cast<double>(i);
    const double envelope = std::min({1.0, at / fadeFrames, static_cast<double>(count - 1 - i) / fadeFrames});
    const double value = amplitude * envelope * std::sin(2 * std::numbers::pi * frequency * at / rate);
    for (int c = 0; c < channels; ++c) samples.push_back(value);
  }
  return samples;
}

}  // namespace wmtest
