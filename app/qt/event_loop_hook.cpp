/*
 * Turns the queue's wakes into posted calls; the queue, held by reference, must outlive those that
 * run.
 */
#include "app/qt/event_loop_hook.h"

#include <QMetaObject>

namespace kyrrowen {

void InstallEventLoopHook(wm::TwmMainThreadQueue& queue, QObject& target) {
  queue.SetWakeHook([&queue, &target] {
    QMetaObject::invokeMethod(
        &target, [&queue] { queue.RunPending(); }, Qt::QueuedConnection);
  });
}

}  // namespace kyrrowen
