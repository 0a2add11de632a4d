// The program's sound output: WAV files by name, each read and converted
// once, played from memory through one stream (pulse_stream.h).
#pragma once

#include <iostream>
#include <map>
#include <string>

#include "app/failure_log.h"
#include "app/qt/pulse_stream.h"
#include "app/sound_output.h"

namespace kyrrowen {

// Plays what libsndfile reads (WAV of any sample format, mono or stereo, at
// any rate). A missing or unreadable file stops the sound playing and plays
// nothing; with no sound server nothing is heard. Each distinct failure (a
// file that cannot be read, no server, a stream that fails) is one line on
// `failures`, once, with its cause. Main thread only.
class TSoundPlayer final : public TSoundOutput {
 public:
  // Returns at once; nothing is connected yet.
  explicit TSoundPlayer(const std::string& applicationName, TStreamSettings settings = {},
                        std::ostream& failures = std::cerr);

  // Connects to the sound server in the background, ahead of the first
  // sound (which connects otherwise).
  void Open() { FStream.Open(); }
  void Play(const std::string& fileName) override;

 private:
  const TStreamSamples& Load(const std::string& fileName);

  // By name as given; null for a file that cannot be played.
  std::map<std::string, TStreamSamples> FSounds;
  TFailureLog FFailures;  // before the stream, whose thread reports to it
  TPulseStream FStream;
};

}  // namespace kyrrowen
