#include "app/qt/sound_samples.h"

#include <QTest>

#include <cstdint>
#include <vector>

using Samples = std::vector<std::int16_t>;
using Bytes = std::vector<std::uint8_t>;
Q_DECLARE_METATYPE(Samples)
Q_DECLARE_METATYPE(Bytes)

class SoundSamplesTest : public QObject {
  Q_OBJECT

 private slots:
  void convertsToStereoSixteenBitAt44100_data() {
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("bits");
    QTest::addColumn<Bytes>("pcm");
    QTest::addColumn<Samples>("expected");
    // 16-bit samples are little-endian: 0x0100 is 256, 0xFF80 is -128.
    QTest::newRow("16-bit mono: each sample on both sides")
        << 1 << 44100 << 16 << Bytes{0x00, 0x01, 0x80, 0xFF} << Samples{256, 256, -128, -128};
    QTest::newRow("16-bit stereo: as it is")
        << 2 << 44100 << 16 << Bytes{0x01, 0x00, 0xFF, 0xFF, 0x00, 0x80, 0xFF, 0x7F}
        << Samples{1, -1, -32768, 32767};
    QTest::newRow("8-bit: unsigned, 128 is silence")
        << 1 << 44100 << 8 << Bytes{0x80, 0xFF, 0x00} << Samples{0, 0, 32512, 32512, -32768, -32768};
    QTest::newRow("8-bit stereo") << 2 << 44100 << 8 << Bytes{0x81, 0x7F} << Samples{256, -256};
    QTest::newRow("22050 Hz: a frame between each two")
        << 1 << 22050 << 16 << Bytes{0x00, 0x00, 0xE8, 0x03} << Samples{0, 0, 500, 500, 1000, 1000, 1000, 1000};
    QTest::newRow("88200 Hz: every other frame")
        << 1 << 88200 << 16 << Bytes{0, 0, 100, 0, 200, 0, 44, 1} << Samples{0, 0, 200, 200};
    QTest::newRow("no frames") << 1 << 44100 << 16 << Bytes{} << Samples{};
  }
  void convertsToStereoSixteenBitAt44100() {
    QFETCH(int, channels);
    QFETCH(int, rate);
    QFETCH(int, bits);
    QFETCH(Bytes, pcm);
    QFETCH(Samples, expected);
    kyrrowen::TWavSound sound;
    sound.channels = static_cast<std::uint16_t>(channels);
    sound.sampleRate = static_cast<std::uint32_t>(rate);
    sound.bitsPerSample = static_cast<std::uint16_t>(bits);
    sound.pcm = pcm;
    QCOMPARE(kyrrowen::ToStreamSamples(sound), expected);
  }

  void oneSecondStaysOneSecondAtAnyRate_data() {
    QTest::addColumn<int>("rate");
    QTest::newRow("8000 Hz") << 8000;
    QTest::newRow("22050 Hz") << 22050;
    QTest::newRow("48000 Hz") << 48000;
  }
  void oneSecondStaysOneSecondAtAnyRate() {
    QFETCH(int, rate);
    kyrrowen::TWavSound sound;
    sound.channels = 1;
    sound.sampleRate = static_cast<std::uint32_t>(rate);
    sound.bitsPerSample = 16;
    sound.pcm.assign(static_cast<std::size_t>(rate) * 2, 0);
    const std::size_t frames = kyrrowen::ToStreamSamples(sound).size() / 2;
    QVERIFY2(frames >= 44099 && frames <= 44100, qPrintable(QString::number(frames)));
  }
};

QTEST_GUILESS_MAIN(SoundSamplesTest)
#include "sound_samples_test.moc"
