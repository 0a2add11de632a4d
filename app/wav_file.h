// The samples of a sound file, as the sound player needs them, read with
// libsndfile: WAV of 8, 16, 24 or 32 bits, integer or float, with the plain
// or the extensible header, and the other formats libsndfile reads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kyrrowen {

struct TWavSound {
  int channels = 0;
  std::uint32_t sampleRate = 0;
  std::vector<float> samples;  // interleaved frames, full scale at -1 and 1
};

// Nothing for a file that cannot be read (missing, unreadable, not a sound
// file, a damaged header); then `error`, when given, says why in
// libsndfile's words. A file whose data ends early gives what is there.
std::optional<TWavSound> LoadWavSound(const std::filesystem::path& path, std::string* error = nullptr);

}  // namespace kyrrowen
