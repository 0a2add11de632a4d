// The Windows sound output: PlaySoundA with the file's name, asynchronously,
// called on a thread of the output's own. PlaySoundA waits for the sound
// still playing to stop before it returns (under wine in a slow machine for
// seconds), which would hold the window's thread; Play only hands the name
// over and returns at once. A new sound stops the one still playing, and of
// names handed over faster than they start only the newest plays. A file
// that cannot be found plays the system's default sound instead. A sound
// still playing stops when the output goes.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "app/sound_output.h"

namespace kyrrowen {

class TPlaySoundOutput final : public TSoundOutput {
 public:
  // What plays a file's sound, or stops the sound playing when given null;
  // called on the output's thread only. PlaySoundA unless a test gives one.
  using TPlayer = std::function<void(const char* fileName)>;

  // Main thread. Starts the output's thread.
  explicit TPlaySoundOutput(TPlayer player = nullptr);
  TPlaySoundOutput(const TPlaySoundOutput&) = delete;
  TPlaySoundOutput& operator=(const TPlaySoundOutput&) = delete;
  // Main thread. Stops the sound playing and ends the thread.
  ~TPlaySoundOutput() override;

  // Main thread.
  void Play(const std::string& fileName) override;

 private:
  void Run();  // the output's thread

  const TPlayer FPlayer;
  std::mutex FMutex;
  std::condition_variable FWake;
  std::optional<std::string> FNext;  // handed over, not yet played
  bool FStopping = false;
  std::thread FThread;  // last: starts once everything above is set
};

}  // namespace kyrrowen
