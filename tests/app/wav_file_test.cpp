/*
 * Builds small WAV files in memory, byte by byte, and checks which of them ParseWavSound accepts
 * and what samples it returns. The helpers nest: FormatChunk and Chunk make single chunks, and
 * Riff joins them behind a header whose size field it works out. Data tables pair such files with
 * the expected result, and the last tests go through LoadWavSound with paths on disk.
 */
#include "app/wav_file.h"

#include <QTest>

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;
// Lets addColumn and QFETCH carry byte vectors, which Qt stores by meta-type.
Q_DECLARE_METATYPE(Bytes)

namespace {

// Lowest byte first, as RIFF requires: 44100 is 0xAC44 and becomes 44 AC 00 00.
void Put32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void Put16(Bytes& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Tag(Bytes& b, const char* tag) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(tag[i]));
}

// Gives 24 bytes, an 8-byte header and a 16-byte body. Byte rate and block align are derived, so
// 44100 Hz mono at 16 bits gets 88200 and 2.
Bytes FormatChunk(std::uint16_t format, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
  Bytes b;
  Tag(b, "fmt ");
  Put32(b, 16);
  Put16(b, format);
  Put16(b, channels);
  Put32(b, rate);
  Put32(b, rate * channels * bits / 8);
  Put16(b, static_cast<std::uint16_t>(channels * bits / 8));
  Put16(b, bits);
  return b;
}

// The declared size may differ from the body to imitate a cut file. The pad byte follows the real
// length: three bytes of body are followed by one zero.
Bytes Chunk(const char* tag, const Bytes& body, std::uint32_t declared) {
  Bytes b;
  Tag(b, tag);
  Put32(b, declared);
  b.insert(b.end(), body.begin(), body.end());
  if (body.size() % 2 == 1) b.push_back(0);
  return b;
}
Bytes Chunk(const char* tag, const Bytes& body) { return Chunk(tag, body, static_cast<std::uint32_t>(body.size())); }

Bytes Riff(const std::vector<Bytes>& chunks) {
  Bytes b;
  Tag(b, "RIFF");
  Bytes body;
  Tag(body, "WAVE");
  for (const auto& c : chunks) body.insert(body.end(), c.begin(), c.end());
  // The size counts WAVE and the chunks but not the first 8 bytes, so a 48-byte file says 40.
  Put32(b, static_cast<std::uint32_t>(body.size()));
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

const Bytes kFourBytes{1, 2, 3, 4};

}  // namespace

class WavFileTest : public QObject {
  Q_OBJECT

 private slots:
  void playableFilesGiveTheirSamples_data() {
    QTest::addColumn<Bytes>("file");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("bits");
    QTest::addColumn<Bytes>("pcm");
    QTest::newRow("16-bit mono") << Riff({FormatChunk(1, 1, 44100, 16), Chunk("data", kFourBytes)}) << 1 << 16
                                 << kFourBytes;
    QTest::newRow("8-bit stereo") << Riff({FormatChunk(1, 2, 22050, 8), Chunk("data", kFourBytes)}) << 2 << 8
                                  << kFourBytes;
    QTest::newRow("odd chunk before the format is skipped with its pad byte")
        << Riff({Chunk("LIST", {9, 9, 9}), FormatChunk(1, 1, 8000, 16), Chunk("data", kFourBytes)}) << 1 << 16
        << kFourBytes;
    // A 16-bit mono frame takes two bytes, so the third byte has no partner and is left out.
    QTest::newRow("half a frame at the end is dropped")
        << Riff({FormatChunk(1, 1, 44100, 16), Chunk("data", {1, 2, 3})}) << 1 << 16 << Bytes{1, 2};
    // The chunk claims 1000 bytes but holds four.
    QTest::newRow("data cut short takes what is there")
        << Riff({FormatChunk(1, 1, 44100, 16), Chunk("data", kFourBytes, 1000)}) << 1 << 16 << kFourBytes;
  }
  void playableFilesGiveTheirSamples() {
    QFETCH(Bytes, file);
    QFETCH(int, channels);
    QFETCH(int, bits);
    QFETCH(Bytes, pcm);
    const auto sound = kyrrowen::ParseWavSound(file);
    QVERIFY(sound.has_value());
    // QCOMPARE wants the same type on both sides, hence the casts to int.
    QCOMPARE(int(sound->channels), channels);
    QCOMPARE(int(sound->bitsPerSample), bits);
    QCOMPARE(sound->pcm, pcm);
  }

  void otherFilesGiveNothing_data() {
    QTest::addColumn<Bytes>("file");
    QTest::newRow("empty") << Bytes{};
    // WAVE stands at its proper offset, so only the leading tag can cause the rejection.
    QTest::newRow("not RIFF") << Bytes{'O', 'g', 'g', 'S', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    QTest::newRow("float samples") << Riff({FormatChunk(3, 1, 44100, 32), Chunk("data", kFourBytes)});
    QTest::newRow("24-bit") << Riff({FormatChunk(1, 1, 44100, 24), Chunk("data", {1, 2, 3})});
    QTest::newRow("six channels") << Riff({FormatChunk(1, 6, 44100, 16), Chunk("data", kFourBytes)});
    QTest::newRow("no data chunk") << Riff({FormatChunk(1, 1, 44100, 16)});
    QTest::newRow("no format chunk") << Riff({Chunk("data", kFourBytes)});
    // The body has 4 bytes where the format fields need 16.
    QTest::newRow("format chunk too short") << Riff({Chunk("fmt ", {1, 0, 1, 0}), Chunk("data", kFourBytes)});
  }
  void otherFilesGiveNothing() {
    QFETCH(Bytes, file);
    QVERIFY(!kyrrowen::ParseWavSound(file).has_value());
  }

  void aMissingFileGivesNothing() { QVERIFY(!kyrrowen::LoadWavSound("/nonexistent/Spin 9.wav").has_value()); }

  void theProgramsOwnSoundsAreReadable() {
    // The tests run beside the program's sounds.
    for (const char* name : {"fx4.wav", "fx5.wav", "Spin 1.wav", "Spin 5.wav"}) {
      // The names are relative, so the test depends on its working directory.
      const auto sound = kyrrowen::LoadWavSound(name);
      QVERIFY2(sound.has_value(), name);
      QVERIFY(sound->pcm.size() > 1000);
    }
  }
};

QTEST_APPLESS_MAIN(WavFileTest)
#include "wav_file_test.moc"
