/*
 * Checks that ToStreamSamples turns float sounds into interleaved 16-bit stereo at kStreamRate. Qt
 * Test runs each _data slot first, then the slot of the same name once per row, and QFETCH reads
 * that row's columns. The first pair covers channels, scaling and clipping without a change of
 * rate, the second the length after resampling, and the last the shape of a resampled tone.
 */
#include "app/qt/sound_samples.h"

#include <QTest>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

using Samples = std::vector<std::int16_t>;
using Floats = std::vector<float>;
// QTest::addColumn and QFETCH handle these vectors through Qt's metatype system, so both are
// declared before the class uses them.
Q_DECLARE_METATYPE(Samples)
Q_DECLARE_METATYPE(Floats)

namespace {

kyrrowen::TWavSound Sound(int channels, std::uint32_t rate, Floats samples) {
  kyrrowen::TWavSound sound;
  sound.channels = channels;
  sound.sampleRate = rate;
  sound.samples = std::move(samples);
  return sound;
}

Floats Sine(double frequency, double seconds, std::uint32_t rate) {
  Floats samples(static_cast<std::size_t>(seconds * rate));
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // The peak is half of full scale, which leaves room for a filter's overshoot, so clipping does
    // not blur the comparison.
    samples[i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * frequency * static_cast<double>(i) / rate));
  }
  return samples;
}

}  // namespace

class SoundSamplesTest : public QObject {
  Q_OBJECT

 private slots:
  void convertsToStereoSixteenBit_data() {
    QTest::addColumn<int>("channels");
    QTest::addColumn<Floats>("samples");
    QTest::addColumn<Samples>("expected");
    // A float is scaled by 32768: 0.5 gives 16384 and -1.0 gives -32768.
    QTest::newRow("mono: each sample on both sides")
        << 1 << Floats{0.0F, 0.5F, -0.5F, -1.0F} << Samples{0, 0, 16384, 16384, -16384, -16384, -32768, -32768};
    QTest::newRow("stereo: as it is") << 2 << Floats{0.25F, -0.25F, -1.0F, 0.5F} << Samples{8192, -8192, -32768, 16384};
    QTest::newRow("three channels: the first two") << 3 << Floats{0.25F, -0.25F, 0.9F} << Samples{8192, -8192};
    // 1.0 would scale to 32768, one more than an int16 holds, so it must stop at 32767 rather than
    // wrap to a negative value.
    QTest::newRow("full scale and beyond: clipped")
        << 1 << Floats{1.0F, 1.5F, -1.5F} << Samples{32767, 32767, 32767, 32767, -32768, -32768};
    QTest::newRow("half a frame at the end: left out") << 2 << Floats{0.25F, 0.25F, 0.5F} << Samples{8192, 8192};
    QTest::newRow("no frames") << 1 << Floats{} << Samples{};
  }
  void convertsToStereoSixteenBit() {
    QFETCH(int, channels);
    QFETCH(Floats, samples);
    QFETCH(Samples, expected);
    QCOMPARE(kyrrowen::ToStreamSamples(Sound(channels, kyrrowen::kStreamRate, samples)), expected);
  }

  void oneSecondStaysOneSecondAtAnyRate_data() {
    QTest::addColumn<int>("rate");
    QTest::newRow("8000 Hz") << 8000;
    QTest::newRow("22050 Hz") << 22050;
    QTest::newRow("48000 Hz") << 48000;
    QTest::newRow("96000 Hz") << 96000;
  }
  void oneSecondStaysOneSecondAtAnyRate() {
    QFETCH(int, rate);
    const auto sound = Sound(1, static_cast<std::uint32_t>(rate), Floats(static_cast<std::size_t>(rate), 0.0F));
    std::string error;
    const std::size_t frames = kyrrowen::ToStreamSamples(sound, &error).size() / 2;
    QVERIFY2(error.empty(), error.c_str());
    // Ten frames either way of 44100 leave room for rounding at the ends of the sound.
    QVERIFY2(frames >= 44090 && frames <= 44110, qPrintable(QString::number(frames)));
  }

  // A resampled tone is the same tone at the stream's rate: after the
  // filter's first milliseconds, each sample lies within 1% of full scale
  // of the ideal one (a linear resampler misses a 5 kHz tone by over 5%).
  void aResampledToneKeepsItsPitchAndLevel_data() {
    QTest::addColumn<int>("rate");
    QTest::newRow("22050 Hz") << 22050;
    QTest::newRow("48000 Hz") << 48000;
  }
  void aResampledToneKeepsItsPitchAndLevel() {
    QFETCH(int, rate);
    constexpr double kFrequency = 5000;
    const auto out = kyrrowen::ToStreamSamples(
        Sound(1, static_cast<std::uint32_t>(rate), Sine(kFrequency, 0.2, static_cast<std::uint32_t>(rate))));
    // 0.2 s gives about 8820 frames. A shorter result ends the test here, before the loop could
    // index past the end.
    QVERIFY(out.size() / 2 > 8000);
    double worst = 0;
    for (std::size_t f = 441; f < 8000; ++f) {
      const double ideal =
          0.5 * std::sin(2 * std::numbers::pi * kFrequency * static_cast<double>(f) / kyrrowen::kStreamRate);
      // The ideal has no delay, so a shift fails too: one frame at 5 kHz is 0.71 radians, an error
      // of up to 0.35.
      worst = std::max(worst, std::abs(out[2 * f] / 32768.0 - ideal));
      QCOMPARE(out[2 * f], out[2 * f + 1]);
    }
    QVERIFY2(worst < 0.01, qPrintable(QString("off by %1 of full scale").arg(worst)));
  }
};

QTEST_GUILESS_MAIN(SoundSamplesTest)
#include "sound_samples_test.moc"
