// TSoundPlayer through a real PulseAudio server: a private daemon with a null
// sink whose monitor is recorded from the start, so that what the player
// sent to the server can be heard in the recording, in the recording's own
// sample time.
#include "app/qt/sound_player.h"

#include <sys/prctl.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <array>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <optional>
#include <span>
#include <sstream>
#include <vector>

#include "tests/support/said_lines.h"
#include "tests/support/wav_writer.h"

using kyrrowen::TSoundPlayer;
Q_DECLARE_METATYPE(wmtest::TWavFormat)

namespace {

// The recording: mono 16-bit at this rate, analysed in windows of 20 ms.
constexpr int kRecordRate = 48000;
constexpr std::size_t kWindow = kRecordRate / 50;
constexpr double kSecond = kRecordRate;
// Generous guard for anything that waits on the sound server.
constexpr int kGuardMs = 30000;

constexpr const char* kChildMode = "--play-without-server";
constexpr const char* kName = "kyrrowen test";

// A WAV of a sine tone with 10 ms fades: 16-bit mono unless told
// otherwise; every channel carries the tone.
void WriteTone(const QString& path, double frequency, double seconds, double amplitude,
               wmtest::TWavFormat format = {}) {
  wmtest::WriteWav(path.toStdString(), format,
                   wmtest::Tone(frequency, seconds, amplitude, format.rate, format.channels));
}

// Failure lines said so far, one per entry.
QStringList Lines(const std::ostringstream& out) {
  return QString::fromStdString(out.str()).split('\n', Qt::SkipEmptyParts);
}

// Amplitude (0..1 of full scale) of `frequency` in one window, Hann-windowed.
double ToneLevel(std::span<const std::int16_t> window, double frequency) {
  double re = 0;
  double im = 0;
  double weights = 0;
  const double n = static_cast<double>(window.size());
  for (std::size_t i = 0; i < window.size(); ++i) {
    const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / n);
    const double phase = 2 * std::numbers::pi * frequency * static_cast<double>(i) / kRecordRate;
    re += w * window[i] * std::cos(phase);
    im += w * window[i] * std::sin(phase);
    weights += w;
  }
  return 2 * std::hypot(re, im) / weights / 32768.0;
}

double Peak(std::span<const std::int16_t> window) {
  int peak = 0;
  for (const std::int16_t s : window) peak = std::max(peak, std::abs(static_cast<int>(s)));
  return peak / 32768.0;
}

// A PulseAudio daemon of this test alone (its own runtime folder and home),
// with one null sink whose monitor is recorded from the start. Both
// processes die with the test, also when it crashes.
class TPrivateSoundServer {
 public:
  static constexpr const char* kSink = "kyrrowen_test";

  ~TPrivateSoundServer() {
    Stop(FRecorder);
    Stop(FDaemon);
  }

  // Empty when the server runs and is being recorded; otherwise why not.
  QString Start(const QString& folder) {
    const QString runtime = folder + "/runtime";
    const QString home = folder + "/home";
    QDir().mkpath(runtime);
    QDir().mkpath(home);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    FAddress = "unix:" + runtime + "/native";
    FRuntime = runtime;

    QProcessEnvironment daemonEnv = QProcessEnvironment::systemEnvironment();
    daemonEnv.insert("PULSE_RUNTIME_PATH", runtime);
    daemonEnv.insert("HOME", home);
    daemonEnv.remove("PULSE_SERVER");
    FDaemon.setProcessEnvironment(daemonEnv);
    FDaemon.setStandardOutputFile(folder + "/daemon.log");
    FDaemon.setStandardErrorFile(folder + "/daemon.log", QIODevice::Append);
    DieWithTest(FDaemon);
    // Kept in the foreground as our child, so that it dies with the test;
    // without norewinds each new stream on a null sink starts ~2 s late.
    FDaemon.start("pulseaudio", {"--daemonize=no", "--exit-idle-time=-1", "-n",
                                 QString("--load=module-null-sink sink_name=%1 norewinds=1").arg(kSink),
                                 "--load=module-native-protocol-unix", "--load=module-cli-protocol-unix"});
    if (!FDaemon.waitForStarted(kGuardMs)) return "pulseaudio did not start: " + FDaemon.errorString();
    if (!WaitUntilAnswering()) return "pulseaudio did not answer; its log: " + ReadFile(folder + "/daemon.log");

    FRecordPath = folder + "/monitor.raw";
    QProcessEnvironment clientEnv = QProcessEnvironment::systemEnvironment();
    clientEnv.insert("PULSE_SERVER", FAddress);
    FRecorder.setProcessEnvironment(clientEnv);
    FRecorder.setStandardOutputFile(FRecordPath);
    FRecorder.setStandardErrorFile(folder + "/parec.log");
    DieWithTest(FRecorder);
    // A low latency keeps parec from losing the end of what it records.
    FRecorder.start("parec", {"--latency-msec=20", "-d", QString("%1.monitor").arg(kSink), "--format=s16le",
                              QString("--rate=%1").arg(kRecordRate), "--channels=1", "--raw"});
    if (!FRecorder.waitForStarted(kGuardMs)) return "parec did not start: " + FRecorder.errorString();
    FRecordFile.setFileName(FRecordPath);
    if (!FRecordFile.open(QIODevice::ReadOnly)) return "cannot read " + FRecordPath;
    return {};
  }

  QString Address() const { return FAddress; }

  // What `pactl ARGS` prints, through this server.
  QString Pactl(const QStringList& args) const { return Run("pactl", args, "PULSE_SERVER", FAddress); }
  // What `pacmd ARGS` prints, through this server's command line.
  QString Pacmd(const QStringList& args) const { return Run("pacmd", args, "PULSE_RUNTIME_PATH", FRuntime); }
  bool Recording() const { return FRecorder.state() == QProcess::Running; }

  // Everything recorded so far.
  const std::vector<std::int16_t>& Samples() {
    FPending.append(FRecordFile.readAll());
    const auto whole = FPending.size() / 2;
    if (whole == 0) return FSamples;
    const auto first = FSamples.size();
    FSamples.resize(first + static_cast<std::size_t>(whole));
    std::memcpy(FSamples.data() + first, FPending.constData(), static_cast<std::size_t>(whole) * 2);
    FPending.remove(0, whole * 2);
    return FSamples;
  }

 private:
  // What `program ARGS` prints, with `variable` pointing it at this server.
  static QString Run(const QString& program, const QStringList& args, const QString& variable, const QString& value) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(variable, value);
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    process.waitForFinished(kGuardMs);
    return QString::fromUtf8(process.readAllStandardOutput());
  }

  static void DieWithTest(QProcess& process) {
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
  }

  static void Stop(QProcess& process) {
    if (process.state() == QProcess::NotRunning) return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
      process.kill();
      process.waitForFinished(5000);
    }
  }

  static QString ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }

  bool WaitUntilAnswering() const {
    for (int attempt = 0; attempt < 300; ++attempt) {
      if (FDaemon.state() != QProcess::Running) return false;
      QProcess info;
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      env.insert("PULSE_SERVER", FAddress);
      info.setProcessEnvironment(env);
      info.start("pactl", {"info"});
      if (info.waitForFinished(kGuardMs) && info.exitStatus() == QProcess::NormalExit && info.exitCode() == 0) {
        return true;
      }
      QTest::qWait(100);
    }
    return false;
  }

  QString FAddress;
  QString FRuntime;
  QString FRecordPath;
  QProcess FDaemon;
  QProcess FRecorder;
  QFile FRecordFile;
  QByteArray FPending;
  std::vector<std::int16_t> FSamples;
};

// The child's part of noServerPlaysNothingAndReturns: plays with the player
// pointed at a server that does not exist, handles events for a while and
// says how far it got.
int PlayWithoutServer(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 3 || !QDir::setCurrent(QString::fromLocal8Bit(argv[2]))) return 2;
  {
    TSoundPlayer player(kName);
    player.Play("tone.wav");
    std::puts("played");
    player.Play("missing.wav");
    std::puts("played missing");
    player.Play("tone.wav");
    std::puts("played again");
    std::fflush(stdout);
    QTimer::singleShot(500, &app, &QCoreApplication::quit);
    app.exec();
  }
  std::puts("done");
  return 0;
}

}  // namespace

class SoundPlayerTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir FFolder;
  TPrivateSoundServer FServer;
  QString FProgramDir;  // where the program's own sounds lie
  std::size_t FMark = 0;

  QString Wav(const char* name) const { return FFolder.filePath(QString("wavs/") + name); }

  std::size_t Recorded() { return FServer.Samples().size(); }

  // The window starting at `at` (a sample index), or an empty span past the end.
  std::span<const std::int16_t> WindowAt(std::size_t at) {
    const auto& samples = FServer.Samples();
    if (at + kWindow > samples.size()) return {};
    return std::span<const std::int16_t>(samples).subspan(at, kWindow);
  }

  // First window from `from` on where `heard` holds; nothing if none yet.
  template <class F>
  std::optional<std::size_t> First(std::size_t from, F heard) {
    for (std::size_t at = from;; at += kWindow) {
      const auto window = WindowAt(at);
      if (window.empty()) return std::nullopt;
      if (heard(window)) return at;
    }
  }

  // Last window in [from, to) where `heard` holds.
  template <class F>
  std::optional<std::size_t> Last(std::size_t from, std::size_t to, F heard) {
    std::optional<std::size_t> last;
    for (std::size_t at = from; at + kWindow <= to; at += kWindow) {
      const auto window = WindowAt(at);
      if (window.empty()) break;
      if (heard(window)) last = at;
    }
    return last;
  }

  static bool Loud(std::span<const std::int16_t> w) { return Peak(w) > 0.02; }
  static bool Silent(std::span<const std::int16_t> w) { return Peak(w) < 0.002; }

  void WaitForRecordingUpTo(std::size_t sample) { QTRY_VERIFY_WITH_TIMEOUT(Recorded() >= sample, kGuardMs); }

 private slots:
  void initTestCase() {
    if (QStandardPaths::findExecutable("pulseaudio").isEmpty()) QSKIP("pulseaudio is not installed");
    if (QStandardPaths::findExecutable("parec").isEmpty() || QStandardPaths::findExecutable("pactl").isEmpty()) {
      QSKIP("parec and pactl (pulseaudio-utils) are not installed");
    }
    QVERIFY(FFolder.isValid());
    FProgramDir = QDir::currentPath();
    QVERIFY2(QFile::exists("fx4.wav"), "run in the folder that holds the program's sounds");

    QVERIFY(QDir().mkpath(FFolder.filePath("wavs")));
    WriteTone(Wav("long440.wav"), 440, 3.0, 0.5);
    WriteTone(Wav("short1000.wav"), 1000, 0.3, 0.5);
    WriteTone(Wav("tone.wav"), 660, 0.4, 0.5);

    const QString why = FServer.Start(FFolder.path());
    QVERIFY2(why.isEmpty(), qPrintable(why));
    // Before the first sound effect exists: Qt connects once per process.
    qputenv("PULSE_SERVER", FServer.Address().toLocal8Bit());
  }

  // Each case starts on a quiet server: the sounds of the case before have
  // ended, and its analysis starts here.
  void init() {
    QVERIFY(FServer.Recording());
    QVERIFY(QDir::setCurrent(FProgramDir));
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
          const std::size_t n = Recorded();
          if (n < static_cast<std::size_t>(0.3 * kSecond)) return false;
          return !Last(n - static_cast<std::size_t>(0.3 * kSecond), n, [](auto w) { return !Silent(w); });
        }(),
        kGuardMs);
    FMark = Recorded();
  }

  void cleanup() { QVERIFY2(FServer.Recording(), "parec stopped recording"); }

  void programSoundIsHeardAndPlayReturnsBeforeItEnds() {
    TSoundPlayer player(kName);
    player.Play("fx4.wav");
    const std::size_t atReturn = Recorded();
    QTRY_VERIFY_WITH_TIMEOUT(First(FMark, Loud).has_value(), kGuardMs);
    const std::size_t onset = *First(FMark, Loud);
    // fx4.wav lasts over a second: Play came back long before it was over.
    QVERIFY2(atReturn < onset + static_cast<std::size_t>(0.5 * kSecond),
             qPrintable(QString("recorded %1 samples when Play returned, sound began at %2").arg(atReturn).arg(onset)));
  }

  void secondPlayStopsTheFirst() {
    QVERIFY(QDir::setCurrent(FFolder.filePath("wavs")));
    TSoundPlayer player(kName);
    const auto heard440 = [](auto w) { return ToneLevel(w, 440) > 0.1; };
    const auto heard1000 = [](auto w) { return ToneLevel(w, 1000) > 0.1; };

    player.Play("long440.wav");
    QTRY_VERIFY_WITH_TIMEOUT(First(FMark, heard440).has_value(), kGuardMs);
    const std::size_t longOnset = *First(FMark, heard440);
    // Half a second of it, then the short one.
    WaitForRecordingUpTo(longOnset + static_cast<std::size_t>(0.5 * kSecond));
    player.Play("short1000.wav");
    QTRY_VERIFY_WITH_TIMEOUT(First(longOnset, heard1000).has_value(), kGuardMs);
    const std::size_t shortOnset = *First(longOnset, heard1000);

    // Past the moment the long tone would have ended by itself.
    const std::size_t longEnd = longOnset + static_cast<std::size_t>(3.0 * kSecond);
    WaitForRecordingUpTo(longEnd + static_cast<std::size_t>(0.5 * kSecond));
    const auto lastLong = Last(longOnset, longEnd + static_cast<std::size_t>(0.5 * kSecond), heard440);
    QVERIFY(lastLong.has_value());
    const double longHeard = (*lastLong + kWindow - longOnset) / kSecond;
    const double longAfterShort =
        (static_cast<double>(*lastLong + kWindow) - static_cast<double>(shortOnset)) / kSecond;
    qInfo("long tone heard for %.3f s of 3 s, %.3f s of it after the short one began", longHeard, longAfterShort);
    QVERIFY2(longAfterShort < 0.2,
             qPrintable(QString("the long tone went on %1 s into the short one").arg(longAfterShort)));
    QVERIFY2(longHeard < 2.0, qPrintable(QString("the long tone lasted %1 s").arg(longHeard)));
    // The short one was heard after it, alone.
    const auto lastShort = Last(shortOnset, longEnd, heard1000);
    QVERIFY(lastShort.has_value());
  }

  void replayingTheSameFileStartsItAgain() {
    QVERIFY(QDir::setCurrent(FFolder.filePath("wavs")));
    TSoundPlayer player(kName);
    const auto heard440 = [](auto w) { return ToneLevel(w, 440) > 0.1; };

    player.Play("long440.wav");
    QTRY_VERIFY_WITH_TIMEOUT(First(FMark, heard440).has_value(), kGuardMs);
    const std::size_t onset = *First(FMark, heard440);
    // Let a second of it play, then start it once more.
    WaitForRecordingUpTo(onset + static_cast<std::size_t>(1.0 * kSecond));
    player.Play("long440.wav");
    const std::size_t replayedAbout = Recorded();

    const std::size_t horizon = replayedAbout + static_cast<std::size_t>(4.0 * kSecond);
    WaitForRecordingUpTo(horizon);
    const auto last = Last(onset, horizon, heard440);
    QVERIFY(last.has_value());
    // Started over: heard past the first play's end, as one tone, not two.
    QVERIFY2(*last > onset + static_cast<std::size_t>(3.3 * kSecond),
             qPrintable(QString("tone ended %1 s after it began").arg((*last - onset) / kSecond)));
    double loudest = 0;
    for (std::size_t at = onset; at < horizon; at += kWindow) loudest = std::max(loudest, Peak(WindowAt(at)));
    QVERIFY2(loudest < 0.75, qPrintable(QString("peak %1: two copies mixed").arg(loudest)));
  }

  void missingFilePlaysNothingAndPlayerGoesOn() {
    QVERIFY(QDir::setCurrent(FFolder.filePath("wavs")));
    std::ostringstream failures;
    TSoundPlayer player(kName, {}, failures);
    player.Play("no such file.wav");
    player.Play("no such file.wav");
    QCOMPARE(Lines(failures),
             QStringList{"kyrrowen: cannot play no such file.wav: System error : No such file or directory"});
    // The event loop keeps running, and a second of recording stays silent.
    WaitForRecordingUpTo(FMark + static_cast<std::size_t>(1.0 * kSecond));
    const std::size_t quietUntil = Recorded();
    QVERIFY(!First(FMark, Loud).has_value());

    // The player still plays what exists.
    player.Play("tone.wav");
    const auto heard660 = [](auto w) { return ToneLevel(w, 660) > 0.1; };
    QTRY_VERIFY_WITH_TIMEOUT(First(quietUntil, heard660).has_value(), kGuardMs);
  }

  void missingFileStopsTheSoundPlaying() {
    QVERIFY(QDir::setCurrent(FFolder.filePath("wavs")));
    TSoundPlayer player(kName);
    const auto heard440 = [](auto w) { return ToneLevel(w, 440) > 0.1; };
    player.Play("long440.wav");
    QTRY_VERIFY_WITH_TIMEOUT(First(FMark, heard440).has_value(), kGuardMs);
    const std::size_t onset = *First(FMark, heard440);
    player.Play("no such file.wav");
    const std::size_t asked = Recorded();
    WaitForRecordingUpTo(onset + static_cast<std::size_t>(3.5 * kSecond));
    const auto last = Last(onset, onset + static_cast<std::size_t>(3.5 * kSecond), heard440);
    QVERIFY(last.has_value());
    QVERIFY2(
        *last < asked + static_cast<std::size_t>(0.5 * kSecond),
        qPrintable(QString("tone went on %1 s after the new Play").arg((double(*last) - double(asked)) / kSecond)));
  }

  // The whole sound reaches the server, its last part included.
  void soundIsHeardToItsEnd_data() {
    QTest::addColumn<double>("seconds");
    QTest::newRow("a click of 0.1 s") << 0.1;
    QTest::newRow("a swing's length, 0.4 s") << 0.4;
    QTest::newRow("an ignition's length, 1.3 s") << 1.3;
  }
  void soundIsHeardToItsEnd() {
    QFETCH(double, seconds);
    QVERIFY(QDir::setCurrent(FFolder.filePath("wavs")));
    const QString name = QString("tone%1ms.wav").arg(std::lround(seconds * 1000));
    WriteTone(name, 500, seconds, 0.5);
    TSoundPlayer player(kName);
    player.Play(name.toStdString());
    const std::size_t horizon = FMark + static_cast<std::size_t>((seconds + 2.0) * kSecond);
    WaitForRecordingUpTo(horizon);
    const auto first = First(FMark, Loud);
    const auto last = Last(FMark, horizon, Loud);
    const double heard = first && last ? (*last + kWindow - *first) / kSecond : 0.0;
    QVERIFY2(heard > seconds - 0.03, qPrintable(QString("heard %1 s of %2 s").arg(heard).arg(seconds)));
  }

  // Users' own sounds: whatever the file's layout, the tone comes out at its
  // pitch (not an octave off, not as noise) and nothing is said; a file
  // that cannot be read plays nothing and is said once, in one line with
  // libsndfile's reason. Play returns either way, and the player goes on.
  void anyWavPlaysOrSaysOnceWhyNot_data() {
    QTest::addColumn<wmtest::TWavFormat>("format");
    QTest::addColumn<QString>("damage");  // "", "data cut short", "header cut short", "not a WAV"
    QTest::addColumn<bool>("plays");
    QTest::newRow("8-bit mono") << wmtest::TWavFormat{.channels = 1, .bits = 8} << "" << true;
    QTest::newRow("16-bit stereo") << wmtest::TWavFormat{.channels = 2, .bits = 16} << "" << true;
    QTest::newRow("24-bit mono") << wmtest::TWavFormat{.channels = 1, .bits = 24} << "" << true;
    QTest::newRow("float mono") << wmtest::TWavFormat{.channels = 1, .bits = 32, .floatSamples = true} << "" << true;
    QTest::newRow("extensible 16-bit stereo")
        << wmtest::TWavFormat{.channels = 2, .bits = 16, .extensible = true} << "" << true;
    QTest::newRow("extensible float stereo at 48 kHz")
        << wmtest::TWavFormat{.channels = 2, .rate = 48000, .bits = 32, .floatSamples = true, .extensible = true} << ""
        << true;
    QTest::newRow("22.05 kHz mono") << wmtest::TWavFormat{.channels = 1, .rate = 22050} << "" << true;
    QTest::newRow("48 kHz stereo") << wmtest::TWavFormat{.channels = 2, .rate = 48000} << "" << true;
    QTest::newRow("data cut short") << wmtest::TWavFormat{} << "data cut short" << true;
    QTest::newRow("header cut short") << wmtest::TWavFormat{} << "header cut short" << false;
    QTest::newRow("not a WAV") << wmtest::TWavFormat{} << "not a WAV" << false;
  }
  void anyWavPlaysOrSaysOnceWhyNot() {
    QFETCH(wmtest::TWavFormat, format);
    QFETCH(QString, damage);
    QFETCH(bool, plays);
    QVERIFY(QDir::setCurrent(FFolder.filePath("wavs")));
    const QString name = QString("any-%1.wav").arg(QTest::currentDataTag()).replace(' ', '-');
    std::vector<std::uint8_t> bytes =
        wmtest::WavBytes(format, wmtest::Tone(700, 0.6, 0.5, format.rate, format.channels));
    if (damage == "data cut short") bytes.resize(bytes.size() / 2);
    if (damage == "header cut short") bytes.resize(30);
    if (damage == "not a WAV") {
      const std::string text = "a shopping list, saved as a sound by mistake\n";
      bytes.assign(text.begin(), text.end());
    }
    wmtest::WriteFile(name.toStdString(), bytes);

    std::ostringstream failures;
    TSoundPlayer player(kName, {}, failures);
    player.Play(name.toStdString());
    const auto heard700 = [](auto w) { return ToneLevel(w, 700) > 0.2; };
    if (plays) {
      QTRY_VERIFY_WITH_TIMEOUT(First(FMark, heard700).has_value(), kGuardMs);
      const std::size_t onset = *First(FMark, heard700);
      WaitForRecordingUpTo(onset + static_cast<std::size_t>(0.3 * kSecond));
      for (const double wrong : {350.0, 1400.0}) {
        const auto heardWrong = [wrong](auto w) { return ToneLevel(w, wrong) > 0.05; };
        QVERIFY2(!First(FMark, heardWrong).has_value(), qPrintable(QString("heard %1 Hz").arg(wrong)));
      }
      QCOMPARE(Lines(failures), QStringList{});
      return;
    }
    player.Play(name.toStdString());
    const QStringList lines = Lines(failures);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.front().startsWith("kyrrowen: cannot play " + name + ": ") &&
                 lines.front().size() > QString("kyrrowen: cannot play " + name + ": ").size(),
             qPrintable(lines.front()));
    qInfo("%s", qPrintable(lines.front()));
    WaitForRecordingUpTo(FMark + static_cast<std::size_t>(0.5 * kSecond));
    QVERIFY(!First(FMark, Loud).has_value());
    // The player goes on with what it can play.
    player.Play("tone.wav");
    const auto heard660 = [](auto w) { return ToneLevel(w, 660) > 0.1; };
    QTRY_VERIFY_WITH_TIMEOUT(First(FMark, heard660).has_value(), kGuardMs);
  }

  // The server ends the stream (as it does when it kills it): that is said
  // once, with the server's reason, and the next sound opens another.
  void aStreamTheServerEndsIsSaidOnceAndTheNextSoundPlays() {
    QVERIFY(QDir::setCurrent(FFolder.filePath("wavs")));
    wmtest::TSaidLines lines;
    std::ostream failures(&lines);
    TSoundPlayer player(kName, {}, failures);
    const auto heard440 = [](auto w) { return ToneLevel(w, 440) > 0.1; };
    player.Play("long440.wav");
    QTRY_VERIFY_WITH_TIMEOUT(First(FMark, heard440).has_value(), kGuardMs);
    const QStringList inputs = FServer.Pactl({"list", "short", "sink-inputs"}).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(inputs.size(), 1);
    const QString killed = FServer.Pacmd({"kill-sink-input", inputs.front().section('\t', 0, 0)});
    QVERIFY2(killed.trimmed().isEmpty(), qPrintable(killed));

    const std::vector<std::string> said = lines.WaitFor(1, std::chrono::milliseconds(kGuardMs));
    QCOMPARE(said.size(), std::size_t{1});
    QVERIFY2(QString::fromStdString(said.front()).startsWith("kyrrowen: no sound: the sound stream failed: "),
             said.front().c_str());
    qInfo("%s", said.front().c_str());
    const std::size_t ended = Recorded();
    player.Play("tone.wav");
    const auto heard660 = [](auto w) { return ToneLevel(w, 660) > 0.1; };
    QTRY_VERIFY_WITH_TIMEOUT(First(ended, heard660).has_value(), kGuardMs);
    QCOMPARE(lines.Lines().size(), std::size_t{1});
  }

  // After a few seconds of silence the stream is closed, so that the sound
  // server and the card may sleep; the next sound opens it and is heard.
  void theStreamRestsInSilenceAndWakesForTheNextSound() {
    QVERIFY(QDir::setCurrent(FFolder.filePath("wavs")));
    const auto open = [&] {
      return FServer.Pactl({"list", "sink-inputs"}).contains(QString("application.name = \"%1\"").arg(kName));
    };
    TSoundPlayer player(kName, {.restAfter = std::chrono::milliseconds(300)});
    player.Play("tone.wav");
    const auto heard660 = [](auto w) { return ToneLevel(w, 660) > 0.1; };
    QTRY_VERIFY_WITH_TIMEOUT(First(FMark, heard660).has_value(), kGuardMs);
    QTRY_VERIFY_WITH_TIMEOUT(!open(), kGuardMs);

    const std::size_t rested = Recorded();
    player.Play("tone.wav");
    QTRY_VERIFY_WITH_TIMEOUT(First(rested, heard660).has_value(), kGuardMs);
    QVERIFY(open());
    QTRY_VERIFY_WITH_TIMEOUT(!open(), kGuardMs);
    // A missing file with nothing playing opens nothing.
    player.Play("no such file.wav");
    QTest::qWait(500);
    QVERIFY(!open());
  }

  void noServerPlaysNothingAndReturns() {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PULSE_SERVER", "unix:" + FFolder.filePath("no-server/native"));
    env.insert("PULSE_RUNTIME_PATH", FFolder.filePath("no-server"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {kChildMode, FFolder.filePath("wavs")});
    QVERIFY(child.waitForStarted(kGuardMs));
    const bool finished = child.waitForFinished(kGuardMs);
    const QString output = QString::fromLocal8Bit(child.readAll());
    if (!finished) child.kill();
    QVERIFY2(finished, qPrintable("the player hung without a server: " + output));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QVERIFY2(child.exitCode() == 0, qPrintable(output));
    for (const char* step : {"played\n", "played missing\n", "played again\n", "done\n"}) {
      QVERIFY2(output.contains(step), qPrintable(output));
    }
    // Each failure said once on standard error, with its cause.
    QCOMPARE(output.count("kyrrowen: no sound: cannot reach the sound server: "), 1);
    QCOMPARE(output.count("kyrrowen: cannot play missing.wav: System error : No such file or directory\n"), 1);
    // And nothing of it reached this test's server.
    QVERIFY(!First(FMark, Loud).has_value());
  }
};

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], kChildMode) == 0) return PlayWithoutServer(argc, argv);
  QApplication app(argc, argv);
  SoundPlayerTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "sound_player_test.moc"
