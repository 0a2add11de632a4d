// Sound output: starts a WAV file by its name relative to the working
// directory and returns at once; a new sound stops the one still playing.
#pragma once

#include <QAudioFormat>
#include <QByteArray>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/sound_output.h"

class QAudioSink;
class QBuffer;

namespace kyrrowen {

// On Qt Multimedia's audio output. Plays 8- and 16-bit PCM WAV, mono or
// stereo; a missing or unreadable file stops the sound playing and plays
// nothing, and with no sound server nothing is heard. Main thread only.
class TSoundPlayer : public TSoundOutput {
 public:
  TSoundPlayer();
  ~TSoundPlayer() override;

  void Play(const std::string& fileName) override;

 private:
  struct TLoaded {
    QAudioFormat format;
    QByteArray pcm;
  };
  const std::optional<TLoaded>& Load(const QString& fileName);
  void Stop();

  // Each file is read once; nothing for one that cannot be played.
  std::map<QString, std::optional<TLoaded>> FSounds;
  std::unique_ptr<QBuffer> FBuffer;
  std::unique_ptr<QAudioSink> FSink;
};

}  // namespace kyrrowen
