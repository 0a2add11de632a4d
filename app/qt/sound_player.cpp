#include "app/qt/sound_player.h"

#include <QAudioSink>
#include <QBuffer>
#include <QDir>
#include <QMediaDevices>

#include "app/wav_file.h"

namespace kyrrowen {
namespace {

// The audio output drops the last moments of a stream that ends; silence
// behind the sound keeps all of the sound itself.
constexpr int kTrailingSilenceMs = 250;

}  // namespace

TSoundPlayer::TSoundPlayer() = default;

TSoundPlayer::~TSoundPlayer() { Stop(); }

const std::optional<TSoundPlayer::TLoaded>& TSoundPlayer::Load(const QString& fileName) {
  const auto found = FSounds.find(fileName);
  if (found != FSounds.end()) return found->second;
  std::optional<TLoaded> loaded;
  const std::optional<TWavSound> wav = LoadWavSound(QDir::current().absoluteFilePath(fileName).toStdString());
  if (wav) {
    TLoaded sound;
    sound.format.setSampleRate(static_cast<int>(wav->sampleRate));
    sound.format.setChannelCount(wav->channels);
    sound.format.setSampleFormat(wav->bitsPerSample == 8 ? QAudioFormat::UInt8 : QAudioFormat::Int16);
    sound.pcm = QByteArray(reinterpret_cast<const char*>(wav->pcm.data()), static_cast<qsizetype>(wav->pcm.size()));
    const qsizetype silence = sound.format.bytesForDuration(kTrailingSilenceMs * 1000);
    sound.pcm.append(silence, wav->bitsPerSample == 8 ? char(0x80) : char(0));
    loaded = std::move(sound);
  }
  return FSounds.emplace(fileName, std::move(loaded)).first->second;
}

void TSoundPlayer::Stop() {
  if (FSink) FSink->stop();
  FSink.reset();
  FBuffer.reset();
}

void TSoundPlayer::Play(const std::string& fileName) {
  Stop();
  const std::optional<TLoaded>& sound = Load(QString::fromStdString(fileName));
  if (!sound) return;
  FBuffer = std::make_unique<QBuffer>();
  FBuffer->setData(sound->pcm);
  FBuffer->open(QIODevice::ReadOnly);
  FSink = std::make_unique<QAudioSink>(QMediaDevices::defaultAudioOutput(), sound->format);
  QAudioSink* const sink = FSink.get();
  // Give the stream back once the sound and its silence have been played.
  QObject::connect(sink, &QAudioSink::stateChanged, sink, [sink](QAudio::State state) {
    if (state == QAudio::IdleState) sink->stop();
  });
  sink->start(FBuffer.get());
}

}  // namespace kyrrowen
