// The Windows sound output: PlaySoundA with the file's name, asynchronously.
// A new sound stops the one still playing; a file that cannot be found plays
// the system's default sound instead. A sound still playing stops when the
// output goes. Main thread only.
#pragma once

#include <string>

#include "app/sound_output.h"

namespace kyrrowen {

class TPlaySoundOutput final : public TSoundOutput {
 public:
  TPlaySoundOutput() = default;
  TPlaySoundOutput(const TPlaySoundOutput&) = delete;
  TPlaySoundOutput& operator=(const TPlaySoundOutput&) = delete;
  ~TPlaySoundOutput() override;

  void Play(const std::string& fileName) override;
};

}  // namespace kyrrowen
