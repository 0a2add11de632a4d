/*
 * Wraps PulseAudio's asynchronous client library in objects that are usable once their constructor
 * returns. The recorder and the playback stream each own a connection with its own loop thread,
 * whose state callbacks wake the waiting constructor to check the state again under the loop lock.
 * Recorded data is stored from that thread under a separate mutex, so queries never take the loop
 * lock. A stream must be released before its connection, which the destructors and member order
 * ensure.
 */
#include "bench/pulse_client.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace kybench {
namespace {

// Rounds down to whole frames: at 44100 stereo frames a second, 5 ms is 220.5 frames, which gives
// 220 frames or 880 bytes.
std::uint32_t BytesFor(std::chrono::milliseconds time) {
  return static_cast<std::uint32_t>(pa_usec_to_bytes(static_cast<pa_usec_t>(time.count()) * 1000, &kBenchFormat));
}

void Signal(void* loop) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0); }

}  // namespace

TPulseClient::TPulseClient(const char* name) : FLoop(pa_threaded_mainloop_new()) {
  if (FLoop == nullptr) throw std::runtime_error("no event loop");
  FContext = pa_context_new(pa_threaded_mainloop_get_api(FLoop), name);
  pa_context_set_state_callback(
      FContext, [](pa_context*, void* loop) { Signal(loop); }, FLoop);
  // Held before the thread starts, so no callback runs until the wait below releases it, and no
  // state change can slip in between the check and the wait.
  pa_threaded_mainloop_lock(FLoop);
  pa_threaded_mainloop_start(FLoop);
  // A null server name leaves the choice to PULSE_SERVER or the client configuration. Without
  // autospawn a missing server is an error, not a reason to start one.
  pa_context_connect(FContext, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr);
  for (;;) {
    const pa_context_state_t state = pa_context_get_state(FContext);
    if (state == PA_CONTEXT_READY) break;
    if (!PA_CONTEXT_IS_GOOD(state)) {
      pa_threaded_mainloop_unlock(FLoop);
      throw std::runtime_error("the sound server does not answer");
    }
    pa_threaded_mainloop_wait(FLoop);
  }
  pa_threaded_mainloop_unlock(FLoop);
}

TPulseClient::~TPulseClient() {
  pa_threaded_mainloop_lock(FLoop);
  pa_context_set_state_callback(FContext, nullptr, nullptr);
  pa_context_disconnect(FContext);
  pa_context_unref(FContext);
  pa_threaded_mainloop_unlock(FLoop);
  // Stopping joins the loop thread, which may need the lock to finish, so the lock must be
  // released first.
  pa_threaded_mainloop_stop(FLoop);
  pa_threaded_mainloop_free(FLoop);
}

// The connect call must come first: an unconnected stream counts as failed here, so a connect
// refused on the spot also ends in the exception.
void TPulseClient::WaitReady(pa_stream* stream) {
  pa_stream_set_state_callback(
      stream, [](pa_stream*, void* loop) { Signal(loop); }, FLoop);
  for (;;) {
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_READY) break;
    if (!PA_STREAM_IS_GOOD(state)) throw std::runtime_error("the stream failed");
    pa_threaded_mainloop_wait(FLoop);
  }
  pa_stream_set_state_callback(stream, nullptr, nullptr);
}

TRecorder::TRecorder(const std::string& source, std::chrono::milliseconds fragment)
    : FClient("kyrrowen bench recorder") {
  pa_threaded_mainloop_lock(FClient.Loop());
  FStream = pa_stream_new(FClient.Context(), "monitor", &kBenchFormat, nullptr);
  pa_stream_set_read_callback(FStream, &TRecorder::OnRead, this);
  pa_buffer_attr attributes{};
  attributes.maxlength = static_cast<std::uint32_t>(-1);
  attributes.fragsize = BytesFor(fragment);
  pa_stream_connect_record(FStream, source.c_str(), &attributes, PA_STREAM_ADJUST_LATENCY);
  FClient.WaitReady(FStream);
  pa_threaded_mainloop_unlock(FClient.Loop());
}

TRecorder::~TRecorder() {
  pa_threaded_mainloop_lock(FClient.Loop());
  // Cleared under the lock, so OnRead can't run again on a recorder that is being destroyed.
  pa_stream_set_read_callback(FStream, nullptr, nullptr);
  pa_stream_disconnect(FStream);
  pa_stream_unref(FStream);
  pa_threaded_mainloop_unlock(FClient.Loop());
}

void TRecorder::OnRead(pa_stream* stream, std::size_t /*bytes*/, void* self) {
  auto* const recorder = static_cast<TRecorder*>(self);
  // Taken once before draining, so the copying doesn't delay the stamp and the chunks of one call
  // share it.
  const TSteady::time_point arrival = TSteady::now();
  const void* data = nullptr;
  std::size_t size = 0;
  while (pa_stream_peek(stream, &data, &size) == 0 && size > 0) {
    const std::lock_guard lock(recorder->FMutex);
    const std::size_t frames = size / 4;
    // A null pointer with a size is a hole in the recording; zeros fill it so that frame indexes
    // keep step with time.
    if (data == nullptr) {
      recorder->FLevels.insert(recorder->FLevels.end(), frames, 0);
    } else {
      const auto* samples = static_cast<const std::int16_t*>(data);
      for (std::size_t i = 0; i < frames; ++i) {
        recorder->FLevels.push_back(std::max(std::abs(int{samples[2 * i]}), std::abs(int{samples[2 * i + 1]})));
      }
    }
    recorder->FChunks.push_back({recorder->FLevels.size(), arrival});
    pa_stream_drop(stream);
  }
}

std::vector<int> TRecorder::Levels() const {
  const std::lock_guard lock(FMutex);
  return FLevels;
}

std::size_t TRecorder::Frames() const {
  const std::lock_guard lock(FMutex);
  return FLevels.size();
}

TSteady::time_point TRecorder::ArrivalOf(std::size_t index) const {
  const std::lock_guard lock(FMutex);
  // Finds the first chunk whose end lies past the index: with ends 44 and 88, frame 44 belongs to
  // the second chunk and frame 88 is not yet recorded.
  const auto chunk =
      std::upper_bound(FChunks.begin(), FChunks.end(), index, [](std::size_t i, const TChunk& c) { return i < c.end; });
  return chunk == FChunks.end() ? TSteady::time_point::max() : chunk->arrival;
}

std::size_t TRecorder::FirstFrameAfter(TSteady::time_point time) const {
  const std::lock_guard lock(FMutex);
  std::size_t start = 0;
  for (const TChunk& chunk : FChunks) {
    if (chunk.arrival >= time) return start;
    start = chunk.end;
  }
  return FLevels.size();
}

TSteady::time_point TRecorder::LastArrival() const {
  const std::lock_guard lock(FMutex);
  return FChunks.empty() ? TSteady::time_point::min() : FChunks.back().arrival;
}

TPreopenedStream::TPreopenedStream(std::chrono::milliseconds buffer) : FClient("kyrrowen bench baseline") {
  pa_threaded_mainloop_lock(FClient.Loop());
  FStream = pa_stream_new(FClient.Context(), "pre-opened", &kBenchFormat, nullptr);
  pa_buffer_attr attributes{};
  attributes.maxlength = static_cast<std::uint32_t>(-1);
  attributes.tlength = BytesFor(buffer);
  attributes.prebuf = static_cast<std::uint32_t>(-1);
  attributes.minreq = static_cast<std::uint32_t>(-1);
  attributes.fragsize = static_cast<std::uint32_t>(-1);
  pa_stream_connect_playback(FStream, nullptr, &attributes, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr);
  FClient.WaitReady(FStream);
  pa_threaded_mainloop_unlock(FClient.Loop());
}

TPreopenedStream::~TPreopenedStream() {
  pa_threaded_mainloop_lock(FClient.Loop());
  pa_stream_disconnect(FStream);
  pa_stream_unref(FStream);
  pa_threaded_mainloop_unlock(FClient.Loop());
}

void TPreopenedStream::Write(const std::vector<std::int16_t>& frames) {
  pa_threaded_mainloop_lock(FClient.Loop());
  // Without a free callback the library copies the samples, so the caller may drop the vector at
  // once. The vector counts single samples: 200 of them are 100 stereo frames, or 400 bytes.
  pa_stream_write(FStream, frames.data(), frames.size() * sizeof(std::int16_t), nullptr, 0, PA_SEEK_RELATIVE);
  pa_threaded_mainloop_unlock(FClient.Loop());
}

}  // namespace kybench
