// One playback stream to the sound server, on a connection made ahead of
// time: it plays samples from memory, switches to new ones at once, and is
// closed after a few seconds of silence. Built on PulseAudio's
// client library, which PipeWire desktops serve through pipewire-pulse.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kyrrowen {

using TStreamSamples = std::shared_ptr<const std::vector<std::int16_t>>;
// Told why there is no sound (no server, a lost server, a failed stream),
// with the client library's text, at every failure: on the stream's thread,
// or in the constructor when that thread does not start.
using TStreamFailure = std::function<void(const std::string& cause)>;

struct TStreamSettings {
  // The latency asked of the server, which sets how far ahead of the sound
  // card it mixes: a new sound starts after about that much. Each sound is
  // handed over whole, so a busy program never starves the stream; the
  // smaller this, the more often the server itself must wake.
  std::chrono::milliseconds buffer{20};
  // Silence after which the stream is closed (the connection stays), so
  // that the sound server and the sound card may go to sleep; the next
  // sound opens it again.
  std::chrono::milliseconds restAfter{3000};
};

// The stream takes the frames of ToStreamSamples, at kStreamRate (see
// sound_samples.h). Its own thread (the client library's event loop) does
// the talking to the server; every method may be called from any thread and
// returns at once. With no server, or after losing it, nothing is heard;
// the next Start tries to connect again.
class TPulseStream {
 public:
  // Starts the client library's thread; connects on Open or the first
  // Start.
  TPulseStream(const std::string& applicationName, TStreamSettings settings, TStreamFailure failed = nullptr);
  ~TPulseStream();
  TPulseStream(const TPulseStream&) = delete;
  TPulseStream& operator=(const TPulseStream&) = delete;

  // Connects to the server in the background, so that the first sound only
  // opens the stream; again after losing the server.
  void Open();

  // Plays `samples` from their start in place of whatever plays now, which
  // stops at once. Null only stops. With no stream open it opens one (and
  // connects first, if need be) and plays once it is open.
  void Start(TStreamSamples samples);

  struct TImpl;

 private:
  std::unique_ptr<TImpl> FImpl;
};

}  // namespace kyrrowen
