#include "app/qt/sound_player.h"

#include "app/qt/sound_samples.h"
#include "app/wav_file.h"

namespace kyrrowen {

TSoundPlayer::TSoundPlayer(const std::string& applicationName, TStreamSettings settings)
    : FStream(applicationName, settings) {}

const TStreamSamples& TSoundPlayer::Load(const std::string& fileName) {
  const auto found = FSounds.find(fileName);
  if (found != FSounds.end()) return found->second;
  TStreamSamples samples;
  if (const std::optional<TWavSound> wav = LoadWavSound(fileName)) {
    samples = std::make_shared<const std::vector<std::int16_t>>(ToStreamSamples(*wav));
  }
  return FSounds.emplace(fileName, std::move(samples)).first->second;
}

void TSoundPlayer::Play(const std::string& fileName) { FStream.Start(Load(fileName)); }

}  // namespace kyrrowen
