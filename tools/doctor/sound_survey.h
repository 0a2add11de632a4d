// What the doctor finds of the sound the program plays: the sound server
// it would play to and that server's default output, and whether the
// program's seven sounds can be read. Facts only; sound_findings.h says what
// they mean.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace doctor {

struct TSoundServerFacts {
  std::string Error;        // why no server answered (the client library's text); empty when one did
  std::string Name;         // as the server calls itself, with its version
  std::string DefaultSink;  // the default output's name; empty when there is none
  bool SinkFound = false;   // the default output exists
  std::string SinkDescription;
  bool SinkMuted = false;  // muted, or its volume at nothing
};

struct TSoundFileFacts {
  std::filesystem::path Folder;
  std::size_t Count = 0;                                        // the sounds looked for
  std::vector<std::pair<std::string, std::string>> Unreadable;  // name, why (libsndfile's text)
};

// Asks the server that the program would play to (PULSE_SERVER or the
// session's, PipeWire's through pipewire-pulse), never starting one; gives
// up after `guard`.
TSoundServerFacts SoundServer(std::chrono::milliseconds guard = std::chrono::seconds(5));

// Reads each of the program's sounds in `folder` as the program does.
TSoundFileFacts SoundFiles(const std::filesystem::path& folder);

// Where the program's sounds lie for the doctor at `doctorPath`: in the
// installed folder `fromBin` (relative to the doctor's folder) or, in a
// build, beside the doctor; the installed one when neither holds them.
std::filesystem::path SoundFolder(const std::filesystem::path& doctorPath, const std::filesystem::path& fromBin);

}  // namespace doctor
