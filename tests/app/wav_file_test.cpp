// LoadWavSound on files of every layout users' sounds come in, written byte
// by byte, and on files it cannot read.
#include "app/wav_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/wav_writer.h"

namespace kyrrowen {
namespace {

namespace fs = std::filesystem;
using wmtest::TWavFormat;

class WavFileTest : public testing::Test {
 protected:
  fs::path File(const std::string& name) const { return FDir.Path() / name; }

 private:
  const wmtest::TTempDir FDir{"wav-file-test"};
};

// A ramp over both signs, distinct on each channel, within full scale.
std::vector<double> Ramp(int frames, int channels) {
  std::vector<double> samples;
  for (int f = 0; f < frames; ++f) {
    // Samples are interleaved, and the factor (c + 1) makes swapped channels show. With 101 frames
    // and 2 channels, frame 0 holds about -0.198 and -0.396, frame 50 holds zeros, and frame 100
    // holds 0.198 and 0.396.
    for (int c = 0; c < channels; ++c)
      samples.push_back((f - frames / 2) / static_cast<double>(frames) * (c + 1) * 0.4);
  }
  return samples;
}

TEST_F(WavFileTest, ReadsEveryLayoutWithItsSamples) {
  struct Case {
    const char* what;
    TWavFormat format;
    double tolerance;  // half a step of the file's resolution, and a little
  };
  // The tolerances follow the sample size: a 16-bit step is 1/32768, and a 24-bit step is about
  // 1.2e-7, well inside 1e-6. Float files lose only the rounding from double to float, below 2e-8
  // for values under 0.4.
  const std::vector<Case> cases = {
      {"8-bit mono", {.channels = 1, .rate = 44100, .bits = 8}, 1.0 / 128},
      {"16-bit stereo", {.channels = 2, .rate = 44100, .bits = 16}, 1.0 / 32768},
      {"24-bit mono", {.channels = 1, .rate = 44100, .bits = 24}, 1e-6},
      {"32-bit float stereo", {.channels = 2, .rate = 44100, .bits = 32, .floatSamples = true}, 1e-7},
      {"extensible 16-bit stereo", {.channels = 2, .rate = 44100, .bits = 16, .extensible = true}, 1.0 / 32768},
      {"extensible 24-bit mono", {.channels = 1, .rate = 48000, .bits = 24, .extensible = true}, 1e-6},
      {"extensible float stereo",
       {.channels = 2, .rate = 48000, .bits = 32, .floatSamples = true, .extensible = true},
       1e-7},
      {"22050 Hz mono", {.channels = 1, .rate = 22050, .bits = 16}, 1.0 / 32768},
      {"48000 Hz stereo", {.channels = 2, .rate = 48000, .bits = 16}, 1.0 / 32768},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<double> written = Ramp(101, c.format.channels);
    wmtest::WriteWav(File("sound.wav"), c.format, written);
    std::string error;
    const auto sound = LoadWavSound(File("sound.wav"), &error);
    // Stops the test before the empty optional is dereferenced, and prints the loader's reason.
    ASSERT_TRUE(sound.has_value()) << error;
    EXPECT_EQ(sound->channels, c.format.channels);
    EXPECT_EQ(sound->sampleRate, c.format.rate);
    // Must hold before the loop, which indexes both vectors by the length of the written one.
    ASSERT_EQ(sound->samples.size(), written.size());
    for (std::size_t i = 0; i < written.size(); ++i) {
      ASSERT_NEAR(sound->samples[i], written[i], c.tolerance) << "sample " << i;
    }
  }
}

TEST_F(WavFileTest, DataThatEndsEarlyGivesTheWholeFramesThere) {
  std::vector<std::uint8_t> bytes = wmtest::WavBytes({.channels = 2, .bits = 16}, Ramp(100, 2));
  // 44 bytes of header, ten frames of 4 bytes (two channels of 2 bytes) and 3 more make 87. Only
  // the bytes are cut; the header still announces 100 frames.
  bytes.resize(44 + 10 * 4 + 3);  // ten frames and part of one
  wmtest::WriteFile(File("short.wav"), bytes);
  std::string error;
  const auto sound = LoadWavSound(File("short.wav"), &error);
  ASSERT_TRUE(sound.has_value()) << error;
  // Ten frames of two channels. The 3 spare bytes hold one complete left sample, but without its
  // right one it must not count, so 21 would be wrong.
  EXPECT_EQ(sound->samples.size(), 20U);
}

TEST_F(WavFileTest, AFileThatCannotBeReadSaysWhy) {
  const std::vector<std::uint8_t> good = wmtest::WavBytes({}, Ramp(10, 1));
  const std::string text = "not a sound, just some words in a file that ends in .wav\n";
  struct Case {
    const char* what;
    bool exists;
    std::vector<std::uint8_t> bytes;
    const char* reason;  // part of libsndfile's text
  };
  // The last case keeps 30 bytes, which ends before the sample data: that starts at byte 44 in a
  // plain header.
  const std::vector<Case> cases = {
      {"no file", false, {}, "No such file"},
      {"an empty file", true, {}, ""},
      {"a text file", true, {text.begin(), text.end()}, ""},
      {"cut inside its header", true, {good.begin(), good.begin() + 30}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case has a file name of its own, so the "no file" case finds nothing left by another.
    const fs::path path = File(std::string(c.what) + ".wav");
    if (c.exists) wmtest::WriteFile(path, c.bytes);
    std::string error;
    EXPECT_FALSE(LoadWavSound(path, &error).has_value());
    EXPECT_FALSE(error.empty());
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    // The reason must fit on one line, so a line break in the library's text may not reach the
    // caller.
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

TEST(WavFile, TheProgramsOwnSoundsAreReadable) {
  // The tests run beside the program's sounds.
  for (const char* name : {"fx4.wav", "fx5.wav", "Spin 1.wav", "Spin 5.wav"}) {
    SCOPED_TRACE(name);
    // The error pointer is optional and left out here. The bare name is looked up in the working
    // directory, so the test depends on where it is started.
    const auto sound = LoadWavSound(name);
    ASSERT_TRUE(sound.has_value());
    // Rules out a file that opens properly but holds next to no sound.
    EXPECT_GT(sound->samples.size(), 1000U);
  }
}

}  // namespace
}  // namespace kyrrowen
