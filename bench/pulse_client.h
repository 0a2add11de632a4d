// Benchmark helpers on PulseAudio's client library: a blocking connection
// to the server named by PULSE_SERVER, a recorder of a sink's monitor that
// maps every recorded sample to the steady clock, and the baseline of the
// sound rows, a plain stream opened ahead of time.
#pragma once

#include <pulse/pulseaudio.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "app/qt/sound_samples.h"

namespace kybench {

using TSteady = std::chrono::steady_clock;

// The program's stream format, for the baseline's stream and the recorder.
inline constexpr pa_sample_spec kBenchFormat{PA_SAMPLE_S16LE, kyrrowen::kStreamRate, kyrrowen::kStreamChannels};

// A threaded event loop and a context, connected when the constructor
// returns (it throws std::runtime_error when the server does not answer).
class TPulseClient {
 public:
  explicit TPulseClient(const char* name);
  ~TPulseClient();
  TPulseClient(const TPulseClient&) = delete;
  TPulseClient& operator=(const TPulseClient&) = delete;

  pa_threaded_mainloop* Loop() const { return FLoop; }
  pa_context* Context() const { return FContext; }
  // Connects `stream` as playback or record and waits until it is ready;
  // call with the loop locked.
  void WaitReady(pa_stream* stream);

 private:
  pa_threaded_mainloop* FLoop = nullptr;
  pa_context* FContext = nullptr;
};

// Records `source` (in kBenchFormat) from construction on. Any thread.
class TRecorder {
 public:
  // Chunks of `fragment` come from the server as soon as it has mixed them;
  // small ones make the server mix in small steps too.
  explicit TRecorder(const std::string& source, std::chrono::milliseconds fragment = std::chrono::milliseconds(1));
  ~TRecorder();

  // The loudness of every frame so far: the larger of |left| and |right|.
  std::vector<int> Levels() const;
  std::size_t Frames() const;
  // When frame `index` reached the recorder: the arrival of its chunk, which
  // the server passed on as soon as it had mixed it (max() for a frame not
  // yet recorded).
  TSteady::time_point ArrivalOf(std::size_t index) const;
  // The first frame that arrived at `time` or later (Frames() if none yet).
  std::size_t FirstFrameAfter(TSteady::time_point time) const;
  TSteady::time_point LastArrival() const;

 private:
  static void OnRead(pa_stream* stream, std::size_t bytes, void* self);

  TPulseClient FClient;
  pa_stream* FStream = nullptr;
  mutable std::mutex FMutex;
  std::vector<int> FLevels;
  struct TChunk {
    std::size_t end;  // one past its last frame
    TSteady::time_point arrival;
  };
  std::vector<TChunk> FChunks;
};

// The baseline: a stream opened and started ahead of time with a buffer of
// `buffer`, to which a sound is written whole when it is to play.
class TPreopenedStream {
 public:
  explicit TPreopenedStream(std::chrono::milliseconds buffer);
  ~TPreopenedStream();
  void Write(const std::vector<std::int16_t>& frames);

 private:
  TPulseClient FClient;
  pa_stream* FStream = nullptr;
};

}  // namespace kybench
