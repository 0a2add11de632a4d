// A WAV file's samples in the one format the sound player's stream takes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/wav_file.h"

namespace kyrrowen {

inline constexpr std::uint32_t kStreamRate = 44100;
inline constexpr int kStreamChannels = 2;

// Signed 16-bit frames, interleaved left and right, at kStreamRate: mono
// copied to both sides, of more channels the first two (front left and
// right), other rates resampled with libsamplerate, what lies beyond full
// scale clipped. Nothing when the resampler fails; then `error`, when
// given, says why.
std::vector<std::int16_t> ToStreamSamples(const TWavSound& sound, std::string* error = nullptr);

}  // namespace kyrrowen
