// SPDX-License-Identifier: MIT
// Ctrl+C and SIGTERM on POSIX systems (stop_requests.h).
#include "server/stop_requests.h"

#include <pthread.h>
#include <signal.h>

namespace lanxing::server {

namespace {

sigset_t stopSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

} // namespace

void holdStopRequests()
{
    const sigset_t signals = stopSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

void waitForStopRequest()
{
    // A signal that came before is pending: sigwait() takes it at once.
    const sigset_t signals = stopSignals();
    int received = 0;
    sigwait(&signals, &received);
}

void stopRequestsDone() {}

} // namespace lanxing::server
