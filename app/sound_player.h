// Sound output: starts a WAV file by its name relative to the working
// directory and returns at once; a new sound stops the one still playing.
#pragma once

#include <QString>
#include <map>
#include <memory>

class QSoundEffect;

namespace kyrrowen {

class TSoundOutput {
 public:
  virtual ~TSoundOutput() = default;
  virtual void Play(const QString& fileName) = 0;
};

// On Qt Multimedia. Plays 8- and 16-bit PCM WAV; a missing file or no sound
// server plays nothing and reports nothing. Main thread only.
class TSoundPlayer : public TSoundOutput {
 public:
  TSoundPlayer();
  ~TSoundPlayer() override;

  void Play(const QString& fileName) override;

 private:
  QSoundEffect& EffectFor(const QString& fileName);

  // Loaded once per file and kept, so that a sound starts without reloading.
  std::map<QString, std::unique_ptr<QSoundEffect>> FEffects;
  QSoundEffect* FCurrent = nullptr;
};

}  // namespace kyrrowen
