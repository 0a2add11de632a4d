// The sound checks are only as good as the reader under them: it must refuse
// every inconsistent header rather than read past it.
#include "tests/assets/wav_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <vector>

#include "tests/support/wav_writer.h"

namespace kyrrowen::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes the low `n` bytes of `v` at `at`, lowest byte first, as RIFF stores its numbers: 44100 is
// 0xAC44 and becomes 44 AC 00 00. The vector must already reach that far, since nothing here grows
// it.
void Put(Bytes& b, std::size_t at, std::uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A well-formed 16-bit mono file at 44100 Hz holding the given samples,
// with the canonical 44-byte header.
Bytes GoodFile(const std::vector<std::int16_t>& samples) {
  std::vector<double> values;
  for (const std::int16_t sample : samples) values.push_back(sample / 32768.0);
  return wmtest::WavBytes({}, values);
}

TEST(WavReader, ReadsAWellFormedFileWithItsSamples) {
  const WavFile w = ParseWav(GoodFile({0, 1000, -1000, 32767, -32768}));
  EXPECT_TRUE(w.faults.empty());
  EXPECT_EQ(w.audioFormat, 1);
  EXPECT_EQ(w.channels, 1);
  EXPECT_EQ(w.sampleRate, 44100u);
  EXPECT_EQ(w.bitsPerSample, 16);
  EXPECT_EQ(w.samples, (std::vector<std::int16_t>{0, 1000, -1000, 32767, -32768}));
}

TEST(WavReader, SkipsUnknownChunksBeforeTheData) {
  Bytes b = GoodFile({7, -7});
  // A "LIST" chunk of 3 bytes plus its pad byte between fmt and data.
  const Bytes list{'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
  // The fmt chunk ends at 12 + 8 + 16 = 36. The insertion makes the file longer, so the RIFF size
  // has to be written again or the file would be faulty for another reason.
  b.insert(b.begin() + 36, list.begin(), list.end());
  Put(b, 4, static_cast<std::uint32_t>(b.size() - 8), 4);
  const WavFile w = ParseWav(b);
  EXPECT_TRUE(w.faults.empty());
  EXPECT_EQ(w.samples, (std::vector<std::int16_t>{7, -7}));
}

TEST(WavReader, FlagsEveryInconsistentHeader) {
  struct Case {
    const char* what;
    std::function<void(Bytes&)> spoil;
  };
  const std::vector<Case> cases = {
      {"not RIFF", [](Bytes& b) { b[0] = 'X'; }},
      {"not WAVE", [](Bytes& b) { b[8] = 'X'; }},
      {"RIFF size too small", [](Bytes& b) { Put(b, 4, static_cast<std::uint32_t>(b.size() - 10), 4); }},
      {"RIFF size too large", [](Bytes& b) { Put(b, 4, static_cast<std::uint32_t>(b.size()), 4); }},
      {"byte rate wrong", [](Bytes& b) { Put(b, 28, 44100, 4); }},
      {"block align wrong", [](Bytes& b) { Put(b, 32, 4, 2); }},
      {"data runs past the end", [](Bytes& b) { Put(b, 40, 100, 4); }},
      {"odd data size",
       [](Bytes& b) {
         Put(b, 40, 3, 4);
         b.pop_back();
         Put(b, 4, static_cast<std::uint32_t>(b.size() - 8), 4);
       }},
      {"no data chunk", [](Bytes& b) { b[36] = 'x'; }},
      {"no fmt chunk", [](Bytes& b) { b[12] = 'x'; }},
      {"truncated file", [](Bytes& b) { b.resize(40); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes b = GoodFile({1, 2});
    c.spoil(b);
    EXPECT_FALSE(ParseWav(b).faults.empty());
  }
}

TEST(WavReader, MeasuresPitchThroughAWeakFundamental) {
  // 110 Hz with its fundamental far below its second and third harmonics.
  std::vector<double> s(8820);
  for (std::size_t i = 0; i < s.size(); ++i) {
    const double t = static_cast<double>(i) / 44100.0;
    s[i] = 0.05 * std::sin(2 * std::numbers::pi * 110 * t) + 0.5 * std::sin(2 * std::numbers::pi * 220 * t) +
           0.4 * std::sin(2 * std::numbers::pi * 330 * t);
  }
  EXPECT_NEAR(Pitch(s, 44100.0, 40.0, 300.0), 110.0, 1.5);
}

TEST(WavReader, CorrelationSeesThroughShiftAndGain) {
  std::vector<double> a(4000);
  std::vector<double> noise(4000);
  std::uint32_t x = 12345;
  for (std::size_t i = 0; i < a.size(); ++i) {
    x = x * 1664525u + 1013904223u;
    // The upper 24 bits divided by 2^23 lie in 0 to just under 2; taking away 1 centres the noise
    // on zero.
    a[i] = static_cast<double>(x >> 8) / 8388608.0 - 1.0;
    x = x * 1664525u + 1013904223u;
    noise[i] = static_cast<double>(x >> 8) / 8388608.0 - 1.0;
  }
  // The same sound 300 samples later and at half the level.
  std::vector<double> shifted(4300, 0.0);
  for (std::size_t i = 0; i < a.size(); ++i) shifted[i + 300] = 0.5 * a[i];
  // The limit of 441 covers the shift of 300. Swapping the arguments needs the shift in the other
  // direction, and normalising cancels the halved level.
  EXPECT_GT(MaxCorrelation(a, shifted, 441), 0.99);
  EXPECT_GT(MaxCorrelation(shifted, a, 441), 0.99);
  EXPECT_LT(MaxCorrelation(a, noise, 441), 0.2);
}

}  // namespace
}  // namespace kyrrowen::test
