// The PCM samples of a WAV file, as the sound player needs them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace kyrrowen {

struct TWavSound {
  std::uint16_t channels = 0;
  std::uint32_t sampleRate = 0;
  std::uint16_t bitsPerSample = 0;  // 8 (unsigned) or 16 (signed)
  std::vector<std::uint8_t> pcm;    // interleaved frames as stored
};

// Integer PCM of 8 or 16 bits and 1 or 2 channels; nothing for any other
// file, a damaged one included.
std::optional<TWavSound> ParseWavSound(std::span<const std::uint8_t> bytes);
std::optional<TWavSound> LoadWavSound(const std::filesystem::path& path);

}  // namespace kyrrowen
