#include "app/qt/sound_samples.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace kyrrowen {
namespace {

// Sample `channel` of frame `frame` as signed 16 bits.
std::int16_t SampleAt(const TWavSound& sound, std::size_t frame, int channel) {
  const std::size_t index = frame * sound.channels + static_cast<std::size_t>(channel);
  if (sound.bitsPerSample == 8) return static_cast<std::int16_t>((sound.pcm[index] - 128) * 256);
  const std::uint8_t* p = sound.pcm.data() + index * 2;
  return static_cast<std::int16_t>(p[0] | (p[1] << 8));
}

}  // namespace

std::vector<std::int16_t> ToStreamSamples(const TWavSound& sound) {
  const std::size_t bytesPerFrame = sound.channels * sound.bitsPerSample / 8u;
  if (bytesPerFrame == 0 || sound.sampleRate == 0) return {};
  const std::size_t frames = sound.pcm.size() / bytesPerFrame;
  if (frames == 0) return {};
  const auto side = [&](std::size_t frame, int outChannel) {
    return SampleAt(sound, frame, sound.channels == 1 ? 0 : outChannel);
  };

  std::vector<std::int16_t> out;
  if (sound.sampleRate == kStreamRate) {
    out.reserve(frames * kStreamChannels);
    for (std::size_t f = 0; f < frames; ++f) {
      for (int c = 0; c < kStreamChannels; ++c) out.push_back(side(f, c));
    }
    return out;
  }
  // Position in the source for each output frame, between two source
  // frames; the last source frame lasts as long as the others.
  const double step = static_cast<double>(sound.sampleRate) / kStreamRate;
  const auto count = static_cast<std::size_t>(static_cast<double>(frames) * kStreamRate / sound.sampleRate);
  out.reserve(count * kStreamChannels);
  for (std::size_t i = 0; i < count; ++i) {
    const double at = static_cast<double>(i) * step;
    const std::size_t before = std::min(static_cast<std::size_t>(at), frames - 1);
    const std::size_t after = before + 1 < frames ? before + 1 : before;
    const double weight = at - static_cast<double>(before);
    for (int c = 0; c < kStreamChannels; ++c) {
      const double value = side(before, c) * (1.0 - weight) + side(after, c) * weight;
      out.push_back(static_cast<std::int16_t>(std::lround(value)));
    }
  }
  return out;
}

}  // namespace kyrrowen
