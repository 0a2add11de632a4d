#include "app/qt/pulse_stream.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "app/qt/sound_samples.h"

namespace kyrrowen {
namespace {

// The samples that ToStreamSamples makes.
constexpr pa_sample_spec kStreamFormat{PA_SAMPLE_S16LE, kStreamRate, kStreamChannels};
constexpr std::size_t kFrameBytes = kStreamChannels * sizeof(std::int16_t);

struct TLoopFree {
  void operator()(pa_threaded_mainloop* loop) const { pa_threaded_mainloop_free(loop); }
};

// Holds the event loop's lock for one scope.
class TLoopLock {
 public:
  explicit TLoopLock(pa_threaded_mainloop* loop) : FLoop(loop) { pa_threaded_mainloop_lock(FLoop); }
  ~TLoopLock() { pa_threaded_mainloop_unlock(FLoop); }
  TLoopLock(const TLoopLock&) = delete;
  TLoopLock& operator=(const TLoopLock&) = delete;

 private:
  pa_threaded_mainloop* FLoop;
};

void Forget(pa_operation* operation) {
  if (operation != nullptr) pa_operation_unref(operation);
}

}  // namespace

// Everything below runs with the event loop's lock held: the callbacks on
// the loop's thread, the public methods on the caller's.
struct TPulseStream::TImpl {
  TImpl(const std::string& applicationName, TStreamSettings streamSettings, TStreamFailure onFailure)
      : name(applicationName),
        settings(streamSettings),
        failed(std::move(onFailure)),
        loop(pa_threaded_mainloop_new()) {}

  const std::string name;
  const TStreamSettings settings;
  const TStreamFailure failed;
  const std::unique_ptr<pa_threaded_mainloop, TLoopFree> loop;
  pa_context* context = nullptr;
  pa_stream* stream = nullptr;
  pa_time_event* restTimer = nullptr;
  bool restArmed = false;
  pa_usec_t restDue = 0;
  bool corked = true;
  // A connection is being made on the loop's thread; none is made any more.
  bool connectQueued = false;
  bool closing = false;
  // What plays, and how many of its samples have gone to the server; the
  // bytes sent since the last switch, of which the server may still hold
  // any part.
  TStreamSamples current;
  std::size_t written = 0;
  std::size_t queued = 0;

  pa_mainloop_api* Api() { return pa_threaded_mainloop_get_api(loop.get()); }

  void Failed(const std::string& what) {
    if (!failed) return;
    const int error = context != nullptr ? pa_context_errno(context) : PA_ERR_UNKNOWN;
    failed(what + ": " + pa_strerror(error));
  }

  void Connect() {
    DropContext();
    pa_proplist* const properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, name.c_str());
    pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "game");
    context = pa_context_new_with_proplist(Api(), name.c_str(), properties);
    pa_proplist_free(properties);
    if (context == nullptr) {
      Failed("cannot make a sound server client");
      return;
    }
    pa_context_set_state_callback(context, &TImpl::OnContextState, this);
    // Never start a server of our own: without one the program stays silent.
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
      Failed("cannot reach the sound server");
      DropContext();
    }
  }

  // The client library's set-up (its configuration, the server's address)
  // runs on the loop's thread, not on the caller's.
  void QueueConnect() {
    if (connectQueued || ContextAlive()) return;
    connectQueued = true;
    pa_mainloop_api_once(Api(), &TImpl::OnConnectNow, this);
  }

  bool ContextAlive() const {
    if (context == nullptr) return false;
    const pa_context_state_t state = pa_context_get_state(context);
    return state != PA_CONTEXT_FAILED && state != PA_CONTEXT_TERMINATED;
  }

  void OpenStream() {
    stream = pa_stream_new(context, name.c_str(), &kStreamFormat, nullptr);
    if (stream == nullptr) {
      Failed("cannot make a sound stream");
      return;
    }
    pa_stream_set_state_callback(stream, &TImpl::OnStreamState, this);
    pa_stream_set_write_callback(stream, &TImpl::OnWritable, this);
    const auto bufferUsec =
        static_cast<pa_usec_t>(std::chrono::duration_cast<std::chrono::microseconds>(settings.buffer).count());
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    attributes.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(bufferUsec, &kStreamFormat));
    // Playback begins with the first frame, and after a pause of the
    // server's for want of data it waits for no more than that either.
    attributes.prebuf = kFrameBytes;
    attributes.minreq = static_cast<std::uint32_t>(-1);
    attributes.fragsize = static_cast<std::uint32_t>(-1);
    corked = true;
    queued = 0;
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_playback(stream, nullptr, &attributes, flags, nullptr, nullptr) < 0) {
      Failed("cannot open a sound stream");
      DropStream();
    }
  }

  bool StreamReady() const { return stream != nullptr && pa_stream_get_state(stream) == PA_STREAM_READY; }

  // The whole new sound goes where the server reads next, over what it
  // still holds of the old one: one request, so the sound card never finds
  // the stream empty between the two, and the server holds all of it, so
  // that a busy machine cannot starve it. Where the new sound is shorter
  // than what was sent of the old one, silence covers the rest. With no new
  // sound the old one is dropped.
  void Switch() {
    if (!StreamReady()) return;
    if (!current) {
      Forget(pa_stream_flush(stream, nullptr, nullptr));
      queued = 0;
      ArmRest();
      return;
    }
    if (corked) {
      Forget(pa_stream_cork(stream, 0, nullptr, nullptr));
      corked = false;
    }
    const std::size_t cover = queued;
    queued = 0;
    Write(MaxWrite(), PA_SEEK_RELATIVE_ON_READ);
    if (!current && queued < cover) {
      const std::vector<std::int16_t> silence((cover - queued) / sizeof(std::int16_t), 0);
      pa_stream_write(stream, silence.data(), cover - queued, nullptr, 0, PA_SEEK_RELATIVE);
      queued = cover;
    }
    ArmRest();
  }

  // What the server takes in one go: its whole buffer.
  std::size_t MaxWrite() const {
    const pa_buffer_attr* const attributes = pa_stream_get_buffer_attr(stream);
    return attributes != nullptr ? std::size_t{attributes->maxlength} : 0;
  }

  // The rest of a sound too long for the server's buffer, as it asks.
  void Feed() {
    if (StreamReady()) Write(pa_stream_writable_size(stream), PA_SEEK_RELATIVE);
  }

  // Sends up to `room` bytes of what is left of the current sound.
  void Write(std::size_t room, pa_seek_mode_t seek) {
    if (!StreamReady() || !current) return;
    const std::size_t left = (current->size() - written) * sizeof(std::int16_t);
    const std::size_t bytes = std::min(room, left) / kFrameBytes * kFrameBytes;
    if (bytes > 0) {
      pa_stream_write(stream, current->data() + written, bytes, nullptr, 0, seek);
      written += bytes / sizeof(std::int16_t);
      queued += bytes;
    }
    if (written >= current->size()) current.reset();
  }

  // The stream rests once all that was sent has played and then the
  // silence has lasted restAfter. A sound only moves that moment on; the
  // timer, set once, looks again when it fires.
  void ArmRest() {
    if (context == nullptr || !ContextAlive()) return;
    restDue = pa_rtclock_now() + pa_bytes_to_usec(queued, &kStreamFormat) +
              static_cast<pa_usec_t>(std::chrono::duration_cast<std::chrono::microseconds>(settings.restAfter).count());
    if (restArmed) return;
    restArmed = true;
    if (restTimer == nullptr) {
      restTimer = pa_context_rttime_new(context, restDue, &TImpl::OnRest, this);
    } else {
      pa_context_rttime_restart(context, restTimer, restDue);
    }
  }

  void DropStream() {
    if (stream == nullptr) return;
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_set_write_callback(stream, nullptr, nullptr);
    pa_stream_disconnect(stream);
    pa_stream_unref(stream);
    stream = nullptr;
  }

  void DropContext() {
    DropStream();
    if (restTimer != nullptr) {
      Api()->time_free(restTimer);
      restTimer = nullptr;
    }
    restArmed = false;
    if (context == nullptr) return;
    pa_context_set_state_callback(context, nullptr, nullptr);
    pa_context_disconnect(context);
    pa_context_unref(context);
    context = nullptr;
  }

  static void OnConnectNow(pa_mainloop_api* /*api*/, void* self) {
    auto* const impl = static_cast<TImpl*>(self);
    impl->connectQueued = false;
    if (!impl->closing) impl->Connect();
  }

  static void OnContextState(pa_context* context, void* self) {
    auto* const impl = static_cast<TImpl*>(self);
    switch (pa_context_get_state(context)) {
      case PA_CONTEXT_READY:
        // A sound asked for while connecting.
        if (impl->current) impl->OpenStream();
        break;
      case PA_CONTEXT_FAILED:
        impl->Failed("cannot reach the sound server");
        impl->DropStream();
        break;
      case PA_CONTEXT_TERMINATED:
        impl->DropStream();
        break;
      default:
        break;
    }
  }

  static void OnStreamState(pa_stream* stream, void* self) {
    auto* const impl = static_cast<TImpl*>(self);
    switch (pa_stream_get_state(stream)) {
      case PA_STREAM_READY:
        // The sound asked for while the stream was being opened, or none.
        impl->Switch();
        break;
      case PA_STREAM_FAILED:
        impl->Failed("the sound stream failed");
        impl->DropStream();
        break;
      case PA_STREAM_TERMINATED:
        impl->DropStream();
        break;
      default:
        break;
    }
  }

  static void OnWritable(pa_stream* /*stream*/, std::size_t /*bytes*/, void* self) {
    static_cast<TImpl*>(self)->Feed();
  }

  static void OnRest(pa_mainloop_api* /*api*/, pa_time_event* /*event*/, const struct timeval* /*at*/, void* self) {
    auto* const impl = static_cast<TImpl*>(self);
    impl->restArmed = false;
    // A sound longer than the server's buffer is still being sent.
    if (impl->current) {
      impl->ArmRest();
      return;
    }
    if (pa_rtclock_now() < impl->restDue) {
      impl->restArmed = true;
      pa_context_rttime_restart(impl->context, impl->restTimer, impl->restDue);
      return;
    }
    // Even a corked stream keeps the server mixing at its latency; without
    // one the server and the card may sleep. The next sound opens a new one.
    impl->DropStream();
  }
};

TPulseStream::TPulseStream(const std::string& applicationName, TStreamSettings settings, TStreamFailure failed)
    : FImpl(std::make_unique<TImpl>(applicationName, settings, std::move(failed))) {
  if (!FImpl->loop || pa_threaded_mainloop_start(FImpl->loop.get()) < 0) {
    FImpl->Failed("the sound thread did not start");
    FImpl.reset();
  }
}

TPulseStream::~TPulseStream() {
  if (!FImpl || !FImpl->loop) return;
  {
    const TLoopLock lock(FImpl->loop.get());
    FImpl->closing = true;
    FImpl->DropContext();
  }
  pa_threaded_mainloop_stop(FImpl->loop.get());
}

void TPulseStream::Open() {
  if (!FImpl || !FImpl->loop) return;
  const TLoopLock lock(FImpl->loop.get());
  FImpl->QueueConnect();
}

void TPulseStream::Start(TStreamSamples samples) {
  if (!FImpl || !FImpl->loop) return;
  const TLoopLock lock(FImpl->loop.get());
  TImpl& impl = *FImpl;
  impl.current = samples && !samples->empty() ? std::move(samples) : nullptr;
  impl.written = 0;
  if (!impl.current && impl.stream == nullptr) return;  // nothing plays, nothing to stop
  if (!impl.ContextAlive()) {
    impl.QueueConnect();
    return;
  }
  if (impl.context != nullptr && pa_context_get_state(impl.context) == PA_CONTEXT_READY && impl.stream == nullptr) {
    impl.OpenStream();
    return;
  }
  impl.Switch();
}

}  // namespace kyrrowen
