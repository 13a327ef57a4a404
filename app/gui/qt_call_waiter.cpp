// SPDX-License-Identifier: MIT
#include "app/gui/qt_call_waiter.h"

#include <QEventLoop>
#include <QTimer>

namespace lanxing {

bool QtCallWaiter::wait(const std::function<bool()>& finished)
{
    // The first pass runs the window's pending events (a window just shown
    // is painted) while the call is already under way on the worker, even
    // when it finishes at once. It is a wait like the others, so that the
    // application quitting in it (the window closed) ends it as it ends
    // them.
    for (bool first = true; first || !finished(); first = false) {
        QEventLoop loop;
        Frame frame{&loop, false};
        m_frames.push_back(&frame);
        if (first) {
            QTimer::singleShot(0, &loop, [&frame, &loop] {
                frame.woken = true;
                loop.exit();
            });
        }
        loop.exec();
        m_frames.pop_back();
        if (!frame.woken)
            return finished(); // the application is quitting
    }
    return true;
}

void QtCallWaiter::wake()
{
    // Every wait looks again: the call that finished may be an outer one.
    QMetaObject::invokeMethod(
        &m_receiver,
        [this] {
            for (Frame* frame : m_frames) {
                frame->woken = true;
                frame->loop->exit();
            }
        },
        Qt::QueuedConnection);
}

void QtCallWaiter::deliver(std::function<void()> work)
{
    QMetaObject::invokeMethod(&m_receiver, std::move(work), Qt::QueuedConnection);
}

} // namespace lanxing
