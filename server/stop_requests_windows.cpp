// SPDX-License-Identifier: MIT
// Ctrl+C, Ctrl+Break and the console's closing on Windows (stop_requests.h).
#include "server/stop_requests.h"

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace lanxing::server {

namespace {

std::mutex mutex;
std::condition_variable changed;
bool requested = false;
bool done = false;

// Windows calls this on a thread of its own for each console event.
BOOL WINAPI onConsoleEvent(DWORD event)
{
    std::unique_lock lock(mutex);
    requested = true;
    changed.notify_all();
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        // The program ends when this returns: let main() finish first (the
        // system allows about five seconds for a closing console).
        changed.wait_for(lock, std::chrono::seconds(4), [] { return done; });
    }
    // Handled: Windows' own handler would end the program at once.
    return TRUE;
}

} // namespace

void holdStopRequests()
{
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

void waitForStopRequest()
{
    std::unique_lock lock(mutex);
    changed.wait(lock, [] { return requested; });
}

void stopRequestsDone()
{
    std::lock_guard lock(mutex);
    done = true;
    changed.notify_all();
}

} // namespace lanxing::server
