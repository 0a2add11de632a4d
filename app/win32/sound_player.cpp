#include "app/win32/sound_player.h"

#include <windows.h>
#include <mmsystem.h>

#include <utility>

namespace kyrrowen {
namespace {

void PlaySoundFile(const char* fileName) {
  // Its result is not looked at: a sound that does not play is not reported.
  if (fileName == nullptr) {
    PlaySoundA(nullptr, nullptr, 0);
  } else {
    PlaySoundA(fileName, nullptr, SND_FILENAME | SND_ASYNC);
  }
}

}  // namespace

TPlaySoundOutput::TPlaySoundOutput(TPlayer player)
    : FPlayer(player ? std::move(player) : TPlayer(PlaySoundFile)), FThread([this] { Run(); }) {}

TPlaySoundOutput::~TPlaySoundOutput() {
  {
    const std::lock_guard lock(FMutex);
    FStopping = true;
  }
  FWake.notify_one();
  FThread.join();
}

void TPlaySoundOutput::Play(const std::string& fileName) {
  {
    const std::lock_guard lock(FMutex);
    FNext = fileName;
  }
  FWake.notify_one();
}

void TPlaySoundOutput::Run() {
  std::unique_lock lock(FMutex);
  for (;;) {
    FWake.wait(lock, [this] { return FStopping || FNext.has_value(); });
    if (FStopping) break;
    const std::string fileName = std::move(*FNext);
    FNext.reset();
    lock.unlock();
    FPlayer(fileName.c_str());
    lock.lock();
  }
  lock.unlock();
  // Wine's player thread can crash the process's exit when it is still
  // playing then.
  FPlayer(nullptr);
}

}  // namespace kyrrowen
