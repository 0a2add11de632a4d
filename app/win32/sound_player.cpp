#include "app/win32/sound_player.h"

#include <windows.h>
// After windows.h, whose types it uses.
#include <mmsystem.h>

#include <string>
#include <utility>

#include <kyrrowen/remote/windows/win32_error.h>
#include "app/program_facts.h"

namespace kyrrowen {
namespace {

// PlaySoundA says only whether it played: why a file does not, the file
// system tells first.
void PlaySoundFile(const char* fileName, TFailureLog& failures) {
  if (fileName == nullptr) {
    PlaySoundA(nullptr, nullptr, 0);
    return;
  }
  const std::string cannot = std::string(kErrorPrefix) + "cannot play " + fileName + ": ";
  const HANDLE file = CreateFileA(fileName, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    failures.Report(cannot + wm::LastWin32Error().message);
  } else {
    CloseHandle(file);
  }
  if (!PlaySoundA(fileName, nullptr, SND_FILENAME | SND_ASYNC)) failures.Report(cannot + "PlaySound refused it");
}

}  // namespace

TPlaySoundOutput::TPlaySoundOutput(TPlayer player, std::ostream& failures)
    : FFailures(failures),
      FPlayer(player ? std::move(player)
                     : TPlayer([this](const char* fileName) { PlaySoundFile(fileName, FFailures); })),
      FThread([this] { Run(); }) {}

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
