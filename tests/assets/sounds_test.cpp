// The sounds the build writes beside the program, checked for what a
// listener would notice: a missing or misnamed file, one the player cannot
// decode, a wrong length, clipping, a click at either end, a late start,
// silence, a hum
// that moves the wrong way, or swings that all sound alike.
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "app/program_facts.h"
#include "tests/assets/wav_reader.h"

namespace kyrrowen::test {
namespace {

namespace fs = std::filesystem;

// Turns seconds into sample indexes throughout these tests, whatever rate a file's header states.
// IsPcm16BitMonoAt44100Hz pins the header to the same value, so the two have to change together.
constexpr double kRate = 44100.0;

const fs::path kSoundDir = KYRROWEN_SOUND_DIR;

// One sound and the length it may have, both bounds included. The name is the file's name below
// kSoundDir and, with its punctuation replaced, the name of the parameterized test.
struct ExpectedSound {
  const char* name;
  double minSeconds;
  double maxSeconds;
};

constexpr ExpectedSound kIgnite{kIgniteSound, 1.0, 1.5};
constexpr ExpectedSound kRetract{kRetractSound, 0.8, 1.2};
constexpr std::array<ExpectedSound, 5> kSwings{{
    {kSwingSounds[0], 0.3, 0.8},
    {kSwingSounds[1], 0.3, 0.8},
    {kSwingSounds[2], 0.3, 0.8},
    {kSwingSounds[3], 0.3, 0.8},
    {kSwingSounds[4], 0.3, 0.8},
}};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ExpectedSound.
void PrintTo(const ExpectedSound& s, std::ostream* os) { *os << '"' << s.name << '"'; }

std::vector<ExpectedSound> AllSounds() {
  std::vector<ExpectedSound> all{kIgnite, kRetract};
  all.insert(all.end(), kSwings.begin(), kSwings.end());
  return all;
}

std::vector<double> Load(const char* name) { return ToUnit(ReadWav(kSoundDir / name).samples); }

// Gives a view into `s`, not a copy, so the samples have to outlive it. A stretch that runs past
// the end is cut: in a sound of 13230 samples, 0.1 s from 0.25 s starts at 11025 and holds the
// 2205 samples left instead of 4410.
std::span<const double> Window(std::span<const double> s, double fromSeconds, double seconds) {
  const auto from = static_cast<std::size_t>(fromSeconds * kRate);
  const auto length = static_cast<std::size_t>(seconds * kRate);
  // Has to come before the subtraction below, which would wrap around for a start past the end.
  if (from >= s.size()) return {};
  return s.subspan(from, std::min(length, s.size() - from));
}

// Start of the loudest stretch of the given length.
double LoudestAt(std::span<const double> s, double seconds) {
  // Below any RMS, so even a silent first window is taken. A sound shorter than the window never
  // enters the loop and gives 0.
  double best = -1.0;
  double at = 0.0;
  for (double t = 0.0; t + seconds <= static_cast<double>(s.size()) / kRate; t += 0.005) {
    const double rms = RmsOf(Window(s, t, seconds));
    // Strictly greater, so the earliest of equally loud stretches wins.
    if (rms > best) {
      best = rms;
      at = t;
    }
  }
  return at;
}

// Reads the sound anew for each test. A failed ASSERT in SetUp keeps the test's body from running,
// so the bodies can rely on a file without faults and with at least one sample.
class GeneratedSound : public testing::TestWithParam<ExpectedSound> {
 protected:
  void SetUp() override {
    path_ = kSoundDir / GetParam().name;
    ASSERT_TRUE(fs::is_regular_file(path_)) << path_;
    wav_ = ReadWav(path_);
    // The streamed message is evaluated only when the assertion fails, so front() is not called on
    // an empty list.
    ASSERT_TRUE(wav_.faults.empty()) << wav_.faults.front();
    ASSERT_FALSE(wav_.samples.empty());
    unit_ = ToUnit(wav_.samples);
  }

  double Seconds() const { return static_cast<double>(wav_.samples.size()) / kRate; }

  fs::path path_;
  WavFile wav_;
  std::vector<double> unit_;
};

TEST_P(GeneratedSound, LiesBesideTheProgramUnderItsExactName) {
  bool listed = false;
  for (const fs::directory_entry& e : fs::directory_iterator(kSoundDir)) {
    // Compares with the name as the folder spells it. On a file system that ignores case, the
    // check in SetUp would also accept a name in the wrong case.
    listed = listed || e.path().filename() == GetParam().name;
  }
  EXPECT_TRUE(listed);
}

TEST_P(GeneratedSound, IsPcm16BitMonoAt44100Hz) {
  EXPECT_EQ(wav_.audioFormat, 1);
  EXPECT_EQ(wav_.channels, 1);
  EXPECT_EQ(wav_.sampleRate, 44100u);
  EXPECT_EQ(wav_.bitsPerSample, 16);
  EXPECT_EQ(wav_.blockAlign, 2);
  // One channel of 2 bytes at 44100 samples a second makes 88200 bytes.
  EXPECT_EQ(wav_.byteRate, 88200u);
}

TEST_P(GeneratedSound, LastsAsLongAsItsMoment) {
  EXPECT_GE(Seconds(), GetParam().minSeconds);
  EXPECT_LE(Seconds(), GetParam().maxSeconds);
}

TEST_P(GeneratedSound, PeaksBelowMinusOneDbfs) {
  // With a projection, max returns the sample itself and not its magnitude, so the peak may be
  // negative and needs the second abs. The limit comes to about 29204 of 32768.
  const auto peak = std::ranges::max(wav_.samples, {}, [](std::int16_t v) { return std::abs(static_cast<int>(v)); });
  EXPECT_LT(std::abs(static_cast<int>(peak)), 32768.0 * std::pow(10.0, -1.0 / 20.0));
}

TEST_P(GeneratedSound, StartsAndEndsInSilenceWithoutAClick) {
  // The very first and last samples are at rest; the second is still quiet
  // (the sound rises over a few samples, not in one step), and the last 5 ms
  // only fade out.
  EXPECT_LE(std::abs(static_cast<int>(wav_.samples.front())), 33);
  // 33 of 32768 is about -60 dBFS.
  EXPECT_LE(std::abs(static_cast<int>(wav_.samples.back())), 33);
  const std::span<const double> s(unit_);
  EXPECT_LT(Dbfs(std::abs(s[1])), -30.0);
  const auto edge = static_cast<std::size_t>(0.005 * kRate);
  EXPECT_LT(Dbfs(PeakOf(s.last(edge))), -24.0);
}

// The sound's moment (a swing, the button press) is its first sample: what
// comes before the attack is heard as a delay.
TEST_P(GeneratedSound, BeginsAtItsFirstSample) {
  const auto loud = std::ranges::find_if(unit_, [](double v) { return Dbfs(std::abs(v)) > -40.0; });
  // A sound that stays below the threshold has no such sample, and the distance taken next would
  // mean nothing.
  ASSERT_NE(loud, unit_.end());
  // The distance is a sample index: 0.5 ms is 22.05 samples, so index 22 still passes and 23 does
  // not.
  const double ms = 1000.0 * static_cast<double>(loud - unit_.begin()) / kRate;
  EXPECT_LE(ms, 0.5) << "the first sample above -40 dBFS comes " << ms << " ms after the start";
}

TEST_P(GeneratedSound, IsClearlyAudible) {
  const std::span<const double> s(unit_);
  // RMS over 50 ms rather than the peak, since a single loud click would reach a high peak without
  // being a sound one hears well.
  EXPECT_GT(Dbfs(RmsOf(Window(s, LoudestAt(s, 0.05), 0.05))), -20.0);
}

TEST_P(GeneratedSound, CarriesNoDcOffset) {
  double sum = 0.0;
  for (const double v : unit_) sum += v;
  EXPECT_LT(std::abs(sum / static_cast<double>(unit_.size())), 0.01);
}

INSTANTIATE_TEST_SUITE_P(AllSounds, GeneratedSound, testing::ValuesIn(AllSounds()),
                         [](const testing::TestParamInfo<ExpectedSound>& info) {
                           std::string name = info.param.name;
                           // GoogleTest takes only letters, digits and underscores in a test name.
                           // The cast matters because isalnum is undefined for a negative char.
                           std::ranges::replace_if(
                               name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
                           return name;
                         });

// The hum's pitch over a 100 ms stretch.
double HumPitchAt(std::span<const double> s, double fromSeconds) {
  return Pitch(Window(s, fromSeconds, 0.1), kRate, 20.0, 250.0);
}

TEST(BladeHum, IgnitionWindsUpToTheSteadyHum) {
  const std::vector<double> s = Load(kIgnite.name);
  const double early = HumPitchAt(s, 0.05);
  const double steady = HumPitchAt(s, 0.6);
  EXPECT_LT(early, 0.8 * steady) << "early " << early << " Hz, steady " << steady << " Hz";
}

TEST(BladeHum, RetractionWindsDown) {
  const std::vector<double> s = Load(kRetract.name);
  const double early = HumPitchAt(s, 0.05);
  // The window ends at 0.8 s, the shortest length kRetract allows, so it is a full 100 ms in any
  // retraction of valid length.
  const double late = HumPitchAt(s, 0.7);
  EXPECT_GT(early, 1.3 * late) << "early " << early << " Hz, late " << late << " Hz";
}

TEST(BladeHum, RetractionStartsFromTheLitBladesHum) {
  // The temporary vector lives until the end of the full expression, long enough for the span made
  // from it.
  const double lit = HumPitchAt(Load(kIgnite.name), 0.6);
  const double retracting = HumPitchAt(Load(kRetract.name), 0.05);
  EXPECT_NEAR(retracting / lit, 1.0, 0.1) << "lit " << lit << " Hz, retracting " << retracting << " Hz";
}

TEST(BladeHum, EverySwingCarriesTheHumAndRaisesItAtItsFastest) {
  const double lit = HumPitchAt(Load(kIgnite.name), 0.6);
  for (const ExpectedSound& swing : kSwings) {
    SCOPED_TRACE(swing.name);
    const std::vector<double> s = Load(swing.name);
    const double start = Pitch(Window(s, 0.0, 0.08), kRate, 20.0, 250.0);
    const double fastest = HumPitchAt(s, LoudestAt(s, 0.1));
    EXPECT_NEAR(start / lit, 1.0, 0.15) << "start " << start << " Hz, lit " << lit << " Hz";
    // With a lit hum of 100 Hz, the start may lie between 85 and 115 Hz, and the fastest stretch
    // has to be more than 2 % above that start yet below 140 Hz.
    EXPECT_GT(fastest, 1.02 * start) << "fastest " << fastest << " Hz, start " << start << " Hz";
    EXPECT_LT(fastest, 1.4 * lit);
  }
}

TEST(Swings, SoundPairwiseDifferent) {
  std::vector<std::vector<double>> sounds;
  for (const ExpectedSound& swing : kSwings) sounds.push_back(Load(swing.name));
  // Takes each pair once, which makes ten pairs of the five swings.
  for (std::size_t i = 0; i < sounds.size(); ++i) {
    for (std::size_t j = i + 1; j < sounds.size(); ++j) {
      SCOPED_TRACE(std::string(kSwings[i].name) + " and " + kSwings[j].name);
      // Not the same sound moved in time or turned up or down ...
      EXPECT_LT(MaxCorrelation(sounds[i], sounds[j], static_cast<std::size_t>(0.1 * kRate)), 0.8);
      // ... and not of one length.
      const double seconds =
          std::abs(static_cast<double>(sounds[i].size()) - static_cast<double>(sounds[j].size())) / kRate;
      // At least 882 samples apart. The sizes become doubles before the subtraction, as the
      // difference of unsigned sizes would wrap when the second is longer.
      EXPECT_GE(seconds, 0.02);
    }
  }
}

TEST(Swings, RangeFromDullToBright) {
  double dullest = 1e9;
  double brightest = 0.0;
  for (const ExpectedSound& swing : kSwings) {
    const double centroid = SpectralCentroid(Load(swing.name), kRate);
    dullest = std::min(dullest, centroid);
    brightest = std::max(brightest, centroid);
  }
  EXPECT_GE(brightest, 2.0 * dullest) << "dullest " << dullest << " Hz, brightest " << brightest << " Hz";
}

TEST(SoundGenerator, WritesTheSameBytesOnEveryRun) {
  const QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // Waits for the generator to end. A program that cannot be started or that crashes gives a
  // negative value, so it fails here too.
  ASSERT_EQ(QProcess::execute(QStringLiteral(KYRROWEN_MAKE_SOUNDS), {dir.path()}), 0);
  for (const ExpectedSound& sound : AllSounds()) {
    SCOPED_TRACE(sound.name);
    const fs::path fresh = fs::path(dir.path().toStdString()) / sound.name;
    ASSERT_TRUE(fs::is_regular_file(fresh));
    // Compared inside EXPECT_TRUE so that a failure does not print the bytes of both files.
    EXPECT_TRUE(ReadBytes(fresh) == ReadBytes(kSoundDir / sound.name));
  }
}

}  // namespace
}  // namespace kyrrowen::test
