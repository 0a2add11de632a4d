/*
 * Translates the gathered sound facts into findings with advice, without asking the system
 * anything itself. The server's findings come first, then those of the sound files, and neither
 * part depends on the other.
 */
#include "tools/doctor/sound_findings.h"

namespace doctor {
namespace {

constexpr const char* kSilent = "Kyrrowen plays silently until then";

// Without a server the facts about its output mean nothing, so an error ends this part with one
// finding.
void Server(const TSoundServerFacts& s, std::vector<TFinding>& out) {
  if (!s.Error.empty()) {
    out.push_back({TLevel::Problem,
                   "no sound server answers (PulseAudio, or PipeWire through pipewire-pulse): " + s.Error,
                   std::string("log in to a desktop session, or start one: systemctl --user start pipewire-pulse "
                               "(or pulseaudio --start); ") +
                       kSilent});
    return;
  }
  out.push_back({TLevel::Ok, "sound server: " + s.Name, {}});
  // The order matters: SinkFound and SinkMuted say something only when a default output is named,
  // and the mute flag only when that output was found. Exactly one of the four findings is added.
  if (s.DefaultSink.empty()) {
    out.push_back({TLevel::Problem, "the sound server has no default output",
                   std::string("choose one in the desktop's sound settings, or: pactl set-default-sink NAME (pactl "
                               "list short sinks names them); ") +
                       kSilent});
  } else if (!s.SinkFound) {
    out.push_back({TLevel::Problem, "the default output " + s.DefaultSink + " is not there",
                   "choose another in the desktop's sound settings, or: pactl set-default-sink NAME"});
  } else if (s.SinkMuted) {
    out.push_back({TLevel::Problem, "the default output \"" + s.SinkDescription + "\" (" + s.DefaultSink + ") is muted",
                   "unmute it in the desktop's sound settings, or: pactl set-sink-mute @DEFAULT_SINK@ 0 && pactl "
                   "set-sink-volume @DEFAULT_SINK@ 100%"});
  } else {
    out.push_back({TLevel::Ok, "sound output: \"" + s.SinkDescription + "\" (" + s.DefaultSink + ")", {}});
  }
}

// Gives one problem for each unreadable file. The line with the count appears only when there is
// none, so two bad files give two findings and no Ok.
void Files(const TSoundFileFacts& f, std::vector<TFinding>& out) {
  for (const auto& [name, why] : f.Unreadable) {
    out.push_back({TLevel::Problem, "the sound " + (f.Folder / name).string() + " cannot be read: " + why,
                   "install Kyrrowen again; the program plays nothing for it"});
  }
  if (f.Unreadable.empty()) {
    out.push_back({TLevel::Ok,
                   "the program's " + std::to_string(f.Count) + " sounds can be read (in " + f.Folder.string() + ")",
                   {}});
  }
}

}  // namespace

std::vector<TFinding> SoundFindings(const TSoundServerFacts& server, const TSoundFileFacts& files) {
  std::vector<TFinding> out;
  Server(server, out);
  Files(files, out);
  return out;
}

}  // namespace doctor
