// The main-thread queue woken through Qt's event loop: each call a worker
// queues makes the loop run the queue's pending calls.
#pragma once

#include <QObject>

#include <kyrrowen/remote/main_thread_queue.h>

namespace kyrrowen {

// Sets the queue's wake hook: from any thread it posts a queued call to
// `target` (on the main thread) that runs the pending calls; a post still
// waiting when `target` is destroyed is dropped with it. Main thread,
// before any worker starts.
void InstallEventLoopHook(wm::TwmMainThreadQueue& queue, QObject& target);

}  // namespace kyrrowen
