/*
 * Keeps one QSoundEffect for each file name; Play stops the current one before it looks up or
 * makes the next.
 */
#include "app/sound_player.h"

#include <QDir>
#include <QSoundEffect>
#include <QUrl>

namespace kyrrowen {

TSoundPlayer::TSoundPlayer() = default;

TSoundPlayer::~TSoundPlayer() = default;

QSoundEffect& TSoundPlayer::EffectFor(const QString& fileName) {
  auto& effect = FEffects[fileName];
  // operator[] has just added a null entry for a new name. Entries are not erased, so FCurrent
  // stays valid.
  if (!effect) {
    effect = std::make_unique<QSoundEffect>();
    effect->setSource(QUrl::fromLocalFile(QDir::current().absoluteFilePath(fileName)));
  }
  return *effect;
}

void TSoundPlayer::Play(const QString& fileName) {
  // Two effects would mix; the one still playing stops first.
  if (FCurrent != nullptr) FCurrent->stop();
  FCurrent = &EffectFor(fileName);
  FCurrent->play();
}

}  // namespace kyrrowen
