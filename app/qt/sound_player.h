// The program's sound output: WAV files by name, each read and converted
// once, played from memory through one stream (pulse_stream.h).
#pragma once

#include <map>
#include <string>

#include "app/qt/pulse_stream.h"
#include "app/sound_output.h"

namespace kyrrowen {

// Plays 8- and 16-bit PCM WAV, mono or stereo, at any rate. A missing or
// unreadable file stops the sound playing and plays nothing; with no sound
// server nothing is heard. Main thread only.
class TSoundPlayer final : public TSoundOutput {
 public:
  // Returns at once; nothing is connected yet.
  explicit TSoundPlayer(const std::string& applicationName, TStreamSettings settings = {});

  // Connects to the sound server in the background, ahead of the first
  // sound (which connects otherwise).
  void Open() { FStream.Open(); }
  void Play(const std::string& fileName) override;

 private:
  const TStreamSamples& Load(const std::string& fileName);

  // By name as given; null for a file that cannot be played.
  std::map<std::string, TStreamSamples> FSounds;
  TPulseStream FStream;
};

}  // namespace kyrrowen
