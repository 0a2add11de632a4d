// What the window plays its sounds through.
#pragma once

#include <string>

namespace kyrrowen {

class TSoundOutput {
 public:
  virtual ~TSoundOutput() = default;
  // Main thread. Starts the WAV file `fileName` (relative to the working
  // directory) and returns at once; the sound still playing stops.
  virtual void Play(const std::string& fileName) = 0;
};

}  // namespace kyrrowen
