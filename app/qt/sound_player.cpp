/*
 * Resolves a file name to converted samples and hands them to the stream. Play goes through Load,
 * which keeps the outcome for each name in FSounds, so a repeated name is neither read nor
 * reported again. A null entry reaches Start too, and only stops the current sound.
 */
#include "app/qt/sound_player.h"

#include "app/program_facts.h"
#include "app/qt/sound_samples.h"
#include "app/wav_file.h"

namespace kyrrowen {

TSoundPlayer::TSoundPlayer(const std::string& applicationName, TStreamSettings settings, std::ostream& failures)
    : FFailures(failures), FStream(applicationName, settings, [this](const std::string& cause) {
        FFailures.Report(kErrorPrefix + ("no sound: " + cause));
      }) {}

const TStreamSamples& TSoundPlayer::Load(const std::string& fileName) {
  const auto found = FSounds.find(fileName);
  if (found != FSounds.end()) return found->second;
  TStreamSamples samples;
  std::string error;
  if (const std::optional<TWavSound> wav = LoadWavSound(fileName, &error)) {
    std::vector<std::int16_t> frames = ToStreamSamples(*wav, &error);
    // A readable file with no frames sets no error, so it is kept as an empty vector, not as null.
    if (error.empty()) samples = std::make_shared<const std::vector<std::int16_t>>(std::move(frames));
  }
  if (!error.empty()) FFailures.Report(kErrorPrefix + ("cannot play " + fileName + ": " + error));
  return FSounds.emplace(fileName, std::move(samples)).first->second;
}

void TSoundPlayer::Play(const std::string& fileName) { FStream.Start(Load(fileName)); }

}  // namespace kyrrowen
