// The Windows sound output: PlaySoundA with the file's name, asynchronously,
// called on a thread of the output's own. PlaySoundA waits for the sound
// still playing to stop before it returns (under wine in a slow machine for
// seconds), which would hold the window's thread; Play only hands the name
// over and returns at once. A new sound stops the one still playing, and of
// names handed over faster than they start only the newest plays. A file
// that cannot be found plays the system's default sound instead. Each
// distinct failure (a file that cannot be found or read, a sound that
// PlaySoundA refuses) is one line on `failures`, once, with its cause. A
// sound still playing stops when the output goes.
#pragma once

#include <condition_variable>
#include <functional>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "app/failure_log.h"
#include "app/sound_output.h"

namespace kyrrowen {

class TPlaySoundOutput final : public TSoundOutput {
 public:
  // What plays a file's sound, or stops the sound playing when given null;
  // called on the output's thread only. PlaySoundA unless a test gives one.
  using TPlayer = std::function<void(const char* fileName)>;

  // Main thread. Starts the output's thread.
  explicit TPlaySoundOutput(TPlayer player = nullptr, std::ostream& failures = std::cerr);
  TPlaySoundOutput(const TPlaySoundOutput&) = delete;
  TPlaySoundOutput& operator=(const TPlaySoundOutput&) = delete;
  // Main thread. Stops the sound playing and ends the thread.
  ~TPlaySoundOutput() override;

  // Main thread.
  void Play(const std::string& fileName) override;

 private:
  void Run();  // the output's thread

  TFailureLog FFailures;  // before the player, which reports to it
  const TPlayer FPlayer;
  std::mutex FMutex;
  std::condition_variable FWake;
  std::optional<std::string> FNext;  // handed over, not yet played
  bool FStopping = false;
  std::thread FThread;  // last: starts once everything above is set
};

}  // namespace kyrrowen
