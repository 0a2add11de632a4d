/*
 * Gathers facts about the PulseAudio server, its default output and the program's sound files, and
 * leaves their meaning to others. SoundServer drives libpulse's own event loop on the calling
 * thread: it connects, asks for the server, then for the default sink that answer named. The
 * callbacks write straight into the facts, and one guard time covers the whole exchange.
 */
#include "tools/doctor/sound_survey.h"

#include <pulse/pulseaudio.h>

#include <memory>
#include <system_error>

#include "app/program_facts.h"
#include "app/wav_file.h"

namespace doctor {
namespace {

namespace fs = std::filesystem;

struct TPulseFree {
  void operator()(pa_mainloop* loop) const { pa_mainloop_free(loop); }
  // Disconnected before the reference is dropped, so that the connection ends even if something
  // else still holds the context.
  void operator()(pa_context* context) const {
    pa_context_disconnect(context);
    pa_context_unref(context);
  }
  void operator()(pa_operation* operation) const { pa_operation_unref(operation); }
};

// One question to the server at a time, answered on this thread: the loop
// runs until the answer or the guard's time.
class TAsk {
 public:
  // The timer starts here, so its time is shared by the connection and all questions that follow.
  // A guard of 2000 ms becomes 2000000 microseconds. The timer keeps this object's address, so the
  // object must stay where it is.
  explicit TAsk(std::chrono::milliseconds guard) : FLoop(pa_mainloop_new()) {
    if (!FLoop) return;
    timeval at{};
    pa_timeval_add(pa_gettimeofday(&at), static_cast<pa_usec_t>(guard.count()) * 1000);
    Api()->time_new(Api(), &at, &TAsk::OnGuard, this);
  }

  pa_mainloop_api* Api() { return pa_mainloop_get_api(FLoop.get()); }
  bool Alive() const { return static_cast<bool>(FLoop); }
  bool TimedOut() const { return FTimedOut; }

  // Runs the loop until `done` holds; false when the guard's time came first.
  template <class F>
  bool RunUntil(F done) {
    while (!done()) {
      // Blocks until something happens; the timer is an event too, so a silent server cannot hold
      // the loop. As done is tested first, an answer that arrives together with the timeout still
      // counts.
      if (FTimedOut || pa_mainloop_iterate(FLoop.get(), 1, nullptr) < 0) return false;
    }
    return true;
  }

 private:
  static void OnGuard(pa_mainloop_api* /*api*/, pa_time_event* /*event*/, const timeval* /*at*/, void* self) {
    static_cast<TAsk*>(self)->FTimedOut = true;
  }

  std::unique_ptr<pa_mainloop, TPulseFree> FLoop;
  bool FTimedOut = false;
};

void OnServerInfo(pa_context* /*context*/, const pa_server_info* info, void* self) {
  auto& facts = *static_cast<TSoundServerFacts*>(self);
  // Null means that the question failed; the facts stay as they were.
  if (info == nullptr) return;
  facts.Name = std::string(info->server_name != nullptr ? info->server_name : "a sound server") + " " +
               (info->server_version != nullptr ? info->server_version : "");
  facts.DefaultSink = info->default_sink_name != nullptr ? info->default_sink_name : "";
}

void OnSinkInfo(pa_context* /*context*/, const pa_sink_info* info, int eol, void* self) {
  auto& facts = *static_cast<TSoundServerFacts*>(self);
  // libpulse calls once for each sink and once more with eol set. An unknown name brings no sink,
  // so SinkFound stays false.
  if (eol != 0 || info == nullptr) return;
  facts.SinkFound = true;
  facts.SinkDescription = info->description != nullptr ? info->description : "";
  // An output whose loudest channel is at zero volume is as silent as a muted one.
  facts.SinkMuted = info->mute != 0 || pa_cvolume_max(&info->volume) == PA_VOLUME_MUTED;
}

// A cancelled operation has finished too; otherwise a lost connection would be waited on until the
// guard's time.
bool Finished(pa_operation* operation) { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; }

}  // namespace

TSoundServerFacts SoundServer(std::chrono::milliseconds guard) {
  TSoundServerFacts facts;
  // Declared before the context, so the context is released while its loop still exists.
  TAsk ask(guard);
  if (!ask.Alive()) {
    facts.Error = "cannot start the sound client's event loop";
    return facts;
  }
  const std::unique_ptr<pa_context, TPulseFree> context(pa_context_new(ask.Api(), "kyrrowen-doctor"));
  if (!context) {
    facts.Error = "cannot make a sound server client";
    return facts;
  }
  const auto state = [&] { return pa_context_get_state(context.get()); };
  // A timeout leaves no error in the context, so it is named first.
  const auto cause = [&] {
    return ask.TimedOut() ? std::string("no answer in ") + std::to_string(guard.count()) + " ms"
                          : std::string(pa_strerror(pa_context_errno(context.get())));
  };
  // Never start a server: the program does not either.
  if (pa_context_connect(context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
      !ask.RunUntil([&] { return !PA_CONTEXT_IS_GOOD(state()) || state() == PA_CONTEXT_READY; }) ||
      state() != PA_CONTEXT_READY) {
    facts.Error = cause();
    return facts;
  }
  // Takes over the operation's reference. A null operation, which libpulse returns when it cannot
  // send the question, counts as failure.
  const auto run = [&](pa_operation* started) {
    const std::unique_ptr<pa_operation, TPulseFree> operation(started);
    return operation && ask.RunUntil([&] { return Finished(operation.get()); });
  };
  if (!run(pa_context_get_server_info(context.get(), &OnServerInfo, &facts))) {
    facts.Error = cause();
    return facts;
  }
  // Must follow the server's answer, which supplies the name. Without a default sink there is
  // nothing to ask.
  if (!facts.DefaultSink.empty() &&
      !run(pa_context_get_sink_info_by_name(context.get(), facts.DefaultSink.c_str(), &OnSinkInfo, &facts))) {
    facts.Error = cause();
  }
  return facts;
}

TSoundFileFacts SoundFiles(const fs::path& folder) {
  TSoundFileFacts facts;
  facts.Folder = folder;
  std::vector<std::string> names{kyrrowen::kIgniteSound, kyrrowen::kRetractSound};
  names.insert(names.end(), kyrrowen::kSwingSounds.begin(), kyrrowen::kSwingSounds.end());
  facts.Count = names.size();
  for (const std::string& name : names) {
    std::string error;
    if (!kyrrowen::LoadWavSound(folder / name, &error)) facts.Unreadable.emplace_back(name, error);
  }
  return facts;
}

// With the doctor at /opt/bin/doctor and fromBin "../share", the first candidate is /opt/share and
// the second /opt/bin. The ignite sound alone decides. If neither folder has it, the installed one
// is returned, so that later messages name the place where the sounds belong.
fs::path SoundFolder(const fs::path& doctorPath, const fs::path& fromBin) {
  const fs::path here = doctorPath.parent_path();
  const fs::path installed = (here / fromBin).lexically_normal();
  std::error_code ec;
  for (const fs::path& folder : {installed, here}) {
    if (fs::exists(folder / kyrrowen::kIgniteSound, ec)) return folder;
  }
  return installed;
}

}  // namespace doctor
