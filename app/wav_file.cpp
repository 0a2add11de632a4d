/*
 * Extracts the sample format and PCM bytes from a RIFF/WAVE image by walking its chunks.
 * LoadWavSound reads the whole file into memory and leaves all format checks to ParseWavSound. The
 * format and data chunks may come in either order, a repeated one replaces the earlier, and other
 * chunks are skipped.
 */
#include "app/wav_file.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace kyrrowen {
namespace {

std::uint32_t Le32(const std::uint8_t* p) {
  // The top byte is widened to unsigned first, since shifting 128 or more left by 24 does not fit
  // a signed int.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

std::optional<TWavSound> ParseWavSound(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
      std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
    return std::nullopt;
  }
  TWavSound sound;
  bool haveFormat = false;
  bool haveData = false;
  std::size_t at = 12;
  while (at + 8 <= bytes.size()) {
    const std::uint8_t* chunk = bytes.data() + at;
    const std::size_t size = Le32(chunk + 4);
    const std::size_t body = at + 8;
    // Clamped so that a declared size beyond the end never leads to a read past the span.
    const std::size_t available = std::min(size, bytes.size() - body);
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (available < 16 || Le16(chunk + 8) != 1) return std::nullopt;  // integer PCM only
      sound.channels = Le16(chunk + 10);
      sound.sampleRate = Le32(chunk + 12);
      sound.bitsPerSample = Le16(chunk + 22);
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      sound.pcm.assign(chunk + 8, chunk + 8 + available);
      haveData = true;
    }
    at = body + size + (size & 1);  // chunks are padded to even sizes
  }
  const bool supported = (sound.bitsPerSample == 8 || sound.bitsPerSample == 16) &&
                         (sound.channels == 1 || sound.channels == 2) && sound.sampleRate > 0;
  if (!haveFormat || !haveData || !supported) return std::nullopt;
  // The support check above keeps this from being zero. 16-bit stereo gives 4 bytes per frame, so
  // 10 bytes of data are cut to 8.
  const std::size_t frame = sound.channels * sound.bitsPerSample / 8u;
  sound.pcm.resize(sound.pcm.size() / frame * frame);  // whole frames only
  return sound;
}

std::optional<TWavSound> LoadWavSound(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  return ParseWavSound(bytes);
}

}  // namespace kyrrowen
