// SPDX-License-Identifier: MIT
#include "app/gui/qt_call_waiter.h"

#include <QEventLoop>

namespace lanxing {

bool QtCallWaiter::wait(const std::function<bool()>& finished)
{
    // The window's pending events (a window just shown is painted) run in
    // the wait's event loop while the call is under way on the worker. The
    // application quitting (the last window closed) ends the loop without a
    // wake: the wait gives up. Nothing runs the window's events outside such
    // a loop, or a quit there would be lost and the wait would never end.
    while (!finished()) {
        QEventLoop loop;
        Frame frame{&loop, false};
        m_frames.push_back(&frame);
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
