/*
 * Routes the console's control events to the one live TConsoleStop, which records the request and
 * runs its callback.
 */
#include "tools/doctor/windows/console_stop.h"

#include <utility>

namespace doctor {
namespace {

std::atomic<TConsoleStop*> gLive{nullptr};

}  // namespace

TConsoleStop::TConsoleStop(std::function<void()> onStop) : FOnStop(std::move(onStop)) {
  // Stored before the handler is registered, so the first event already finds the object.
  gLive.store(this);
  SetConsoleCtrlHandler(&TConsoleStop::Handler, TRUE);
}

TConsoleStop::~TConsoleStop() {
  SetConsoleCtrlHandler(&TConsoleStop::Handler, FALSE);
  gLive.store(nullptr);
}

BOOL WINAPI TConsoleStop::Handler(DWORD /*event*/) {
  TConsoleStop* const live = gLive.load();
  if (live == nullptr) return FALSE;
  // Set before the callback, so a thread it wakes sees the request.
  live->FRequested.store(true);
  if (live->FOnStop) live->FOnStop();
  return TRUE;
}

}  // namespace doctor
