// A WAV file's samples in the one format the sound player's stream takes.
#pragma once

#include <cstdint>
#include <vector>

#include "app/wav_file.h"

namespace kyrrowen {

inline constexpr std::uint32_t kStreamRate = 44100;
inline constexpr int kStreamChannels = 2;

// Signed 16-bit frames, interleaved left and right, at kStreamRate: 8-bit
// samples widened, mono copied to both sides, other rates resampled
// linearly.
std::vector<std::int16_t> ToStreamSamples(const TWavSound& sound);

}  // namespace kyrrowen
