/*
 * Reads a whole sound file into interleaved floats through libsndfile. The header's figures are
 * checked before they size the buffer, and the buffer is then cut to what was really read. The
 * handle belongs to a unique_ptr, so it is closed on each way out.
 */
#include "app/wav_file.h"

#include <sndfile.h>

#include <algorithm>
#include <memory>

namespace kyrrowen {
namespace {

struct TSndFileClose {
  void operator()(SNDFILE* file) const { sf_close(file); }
};

// libsndfile's text ends with a full stop, as a sentence of its own does.
std::string Reason(SNDFILE* file) {
  std::string text = sf_strerror(file);
  while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace

std::optional<TWavSound> LoadWavSound(const std::filesystem::path& path, std::string* error) {
  SF_INFO info{};
  const std::unique_ptr<SNDFILE, TSndFileClose> file(sf_open(path.c_str(), SFM_READ, &info));
  if (!file) {
    // A failed sf_open leaves no handle to ask; with null, libsndfile gives the error of that last
    // open.
    if (error != nullptr) *error = Reason(nullptr);
    return std::nullopt;
  }
  if (info.channels < 1 || info.samplerate < 1 || info.frames < 0) {
    if (error != nullptr) *error = "no channels or no sample rate";
    return std::nullopt;
  }
  TWavSound sound;
  sound.channels = info.channels;
  sound.sampleRate = static_cast<std::uint32_t>(info.samplerate);
  sound.samples.resize(static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(info.channels));
  // Integer samples come as fractions of full scale.
  const sf_count_t read = sf_readf_float(file.get(), sound.samples.data(), info.frames);
  // A file cut short gives fewer frames than its header says: 600 of 1000 stereo frames shrink the
  // buffer from 2000 to 1200 floats. A negative count is taken as none.
  sound.samples.resize(static_cast<std::size_t>(std::max<sf_count_t>(read, 0)) *
                       static_cast<std::size_t>(info.channels));
  return sound;
}

}  // namespace kyrrowen
