// The sound output the program plays through: starts a WAV file by its name
// relative to the working directory and returns at once; a new sound stops
// the one still playing. Main thread only.
#pragma once

#include <string>

namespace kyrrowen {

class TSoundOutput {
 public:
  virtual ~TSoundOutput() = default;
  virtual void Play(const std::string& fileName) = 0;
};

}  // namespace kyrrowen
