/*
 * Converts in steps through a float buffer: the channels become stereo pairs, libsamplerate
 * changes the rate if it differs from kStreamRate, and the result becomes 16-bit integers. A sound
 * without channels, rate or frames gives an empty result and leaves `error` untouched, which tells
 * it from a failed resampling.
 */
#include "app/qt/sound_samples.h"

#include <samplerate.h>

#include <cmath>
#include <cstddef>

namespace kyrrowen {

std::vector<std::int16_t> ToStreamSamples(const TWavSound& sound, std::string* error) {
  if (sound.channels < 1 || sound.sampleRate == 0) return {};
  const auto channels = static_cast<std::size_t>(sound.channels);
  // Whole frames only: 7 samples of 2 channels make 3 frames, and the last sample is dropped.
  const std::size_t frames = sound.samples.size() / channels;
  if (frames == 0) return {};
  std::vector<float> stereo(frames * kStreamChannels);
  for (std::size_t f = 0; f < frames; ++f) {
    const float* frame = sound.samples.data() + f * channels;
    stereo[2 * f] = frame[0];
    stereo[2 * f + 1] = frame[channels == 1 ? 0 : 1];
  }

  if (sound.sampleRate != kStreamRate) {
    const double ratio = static_cast<double>(kStreamRate) / sound.sampleRate;
    // Room for one frame more than the rounded-up length: 1000 frames at 22050 Hz have a ratio of
    // 2 and get 2001 frames, 4002 floats.
    std::vector<float> resampled((static_cast<std::size_t>(std::ceil(static_cast<double>(frames) * ratio)) + 1) *
                                 kStreamChannels);
    SRC_DATA data{};
    data.data_in = stereo.data();
    data.data_out = resampled.data();
    data.input_frames = static_cast<long>(frames);
    data.output_frames = static_cast<long>(resampled.size() / kStreamChannels);
    data.src_ratio = ratio;
    data.end_of_input = 1;
    if (const int failed = src_simple(&data, SRC_SINC_MEDIUM_QUALITY, kStreamChannels); failed != 0) {
      if (error != nullptr) *error = std::string("cannot resample: ") + src_strerror(failed);
      return {};
    }
    // Cut to the frames really written; the zeros left after them would play as silence.
    resampled.resize(static_cast<std::size_t>(data.output_frames_gen) * kStreamChannels);
    stereo = std::move(resampled);
  }

  // Full scale as libsndfile reads it: -1 is -32768, just below 1 is 32767.
  std::vector<std::int16_t> out(stereo.size());
  src_float_to_short_array(stereo.data(), out.data(), static_cast<int>(stereo.size()));
  return out;
}

}  // namespace kyrrowen
