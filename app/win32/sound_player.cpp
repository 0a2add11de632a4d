#include "app/win32/sound_player.h"

#include <windows.h>
#include <mmsystem.h>

namespace kyrrowen {

TPlaySoundOutput::~TPlaySoundOutput() {
  // Wine's player thread can crash the process's exit when it is still
  // playing then.
  PlaySoundA(nullptr, nullptr, 0);
}

void TPlaySoundOutput::Play(const std::string& fileName) {
  // Its result is not looked at: a sound that does not play is not reported.
  PlaySoundA(fileName.c_str(), nullptr, SND_FILENAME | SND_ASYNC);
}

}  // namespace kyrrowen
