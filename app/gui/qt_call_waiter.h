// SPDX-License-Identifier: MIT
#pragma once

#include "app/shell/service_worker.h"

#include <QObject>

#include <vector>

class QEventLoop;

namespace lanxing {

// Waits for a service call in a local event loop, so the window keeps
// painting and handling input during a slow or dead service. Closing the
// application ends every event loop; a wait that ends that way gives up,
// and the service then cancels its calls.
class QtCallWaiter final : public CallWaiter {
public:
    bool wait(const std::function<bool()>& finished) override;
    void wake() override;
    void deliver(std::function<void()> work) override;

private:
    struct Frame {
        QEventLoop* loop;
        bool woken;
    };
    // Lives on the GUI thread: what the worker posts runs there.
    QObject m_receiver;
    // The waits in progress, innermost last (an event handled while waiting
    // can make a call of its own).
    std::vector<Frame*> m_frames;
};

} // namespace lanxing
