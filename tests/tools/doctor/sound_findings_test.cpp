/*
 * Hands laid-out server and file facts to SoundFindings and compares the formatted lines with the
 * full expected text. The order is server, output, files. Without a server the output line is left
 * out, and each unreadable file gets a problem line in place of the single good one. The facts are
 * plain values, so these cases need no sound server.
 */
#include "tools/doctor/sound_findings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/doctor/report.h"

namespace {

using doctor::TSoundFileFacts;
using doctor::TSoundServerFacts;

// In order: the error (empty when a server answers), the server's name, the default sink, whether
// that sink was found, its description, and whether it is muted.
const TSoundServerFacts kServerFine{"", "pulseaudio 16.1", "alsa_output.pci", true, "Built-in Audio", false};
// The folder, the number of sounds the program needs, and the unreadable ones as pairs of file
// name and cause.
const TSoundFileFacts kFilesFine{"/usr/share/kyrrowen", 7, {}};
// The good lines are shared because a fault in one part must leave the others as they are: without
// a server, kFilesOk is still expected.
const std::string kServerOk = "ok: sound server: pulseaudio 16.1";
const std::string kSinkOk = "ok: sound output: \"Built-in Audio\" (alsa_output.pci)";
const std::string kFilesOk = "ok: the program's 7 sounds can be read (in /usr/share/kyrrowen)";

TEST(SoundFindings, OneLineForEachFindingOfALaidOutState) {
  struct Case {
    const char* what;
    TSoundServerFacts server;
    TSoundFileFacts files;
    std::vector<std::string> lines;
  };
  // An empty sink name and a name that was not found are different problems: the first asks the
  // user to choose an output, the second names the one that is gone, here usb_headset.
  const std::vector<Case> cases = {
      {"all well", kServerFine, kFilesFine, {kServerOk, kSinkOk, kFilesOk}},
      {"no server",
       {"Connection refused", "", "", false, "", false},
       kFilesFine,
       {"problem: no sound server answers (PulseAudio, or PipeWire through pipewire-pulse): Connection refused -> "
        "log in to a desktop session, or start one: systemctl --user start pipewire-pulse (or pulseaudio --start); "
        "Kyrrowen plays silently until then",
        kFilesOk}},
      {"no default output",
       {"", "PulseAudio (on PipeWire 0.3.65) 15.0.0", "", false, "", false},
       kFilesFine,
       {"ok: sound server: PulseAudio (on PipeWire 0.3.65) 15.0.0",
        "problem: the sound server has no default output -> choose one in the desktop's sound settings, or: pactl "
        "set-default-sink NAME (pactl list short sinks names them); Kyrrowen plays silently until then",
        kFilesOk}},
      {"a default output that is gone",
       {"", "pulseaudio 16.1", "usb_headset", false, "", false},
       kFilesFine,
       {kServerOk,
        "problem: the default output usb_headset is not there -> choose another in the desktop's sound settings, or: "
        "pactl set-default-sink NAME",
        kFilesOk}},
      {"a muted output",
       {"", "pulseaudio 16.1", "alsa_output.pci", true, "Built-in Audio", true},
       kFilesFine,
       {kServerOk,
        "problem: the default output \"Built-in Audio\" (alsa_output.pci) is muted -> unmute it in the desktop's "
        "sound settings, or: pactl set-sink-mute @DEFAULT_SINK@ 0 && pactl set-sink-volume @DEFAULT_SINK@ 100%",
        kFilesOk}},
      {"a missing and an unreadable file",
       kServerFine,
       {"/usr/share/kyrrowen",
        7,
        {{"fx5.wav", "System error : No such file or directory"}, {"Spin 3.wav", "Format not recognised"}}},
       {kServerOk, kSinkOk,
        "problem: the sound /usr/share/kyrrowen/fx5.wav cannot be read: System error : No such file or directory -> "
        "install Kyrrowen again; the program plays nothing for it",
        "problem: the sound /usr/share/kyrrowen/Spin 3.wav cannot be read: Format not recognised -> install Kyrrowen "
        "again; the program plays nothing for it"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> lines;
    for (const auto& f : doctor::SoundFindings(c.server, c.files)) lines.push_back(doctor::FormatFinding(f, false));
    // Comparing the whole list also catches an extra, missing or reordered line.
    EXPECT_EQ(lines, c.lines);
  }
}

}  // namespace
