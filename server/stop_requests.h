// SPDX-License-Identifier: MIT
#pragma once

// The requests to end the service that come from outside it: Ctrl+C and
// SIGTERM on POSIX systems (stop_requests_posix.cpp); on Windows Ctrl+C,
// Ctrl+Break, and the console's closing, the user's logging off or the
// system's shutting down (stop_requests_windows.cpp).
namespace lanxing::server {

// Holds the requests back for waitForStopRequest(): called first in main(),
// before any thread starts (on POSIX the threads started later inherit the
// blocked signals, so that they reach only the waiting thread).
void holdStopRequests();

// Returns once a request came (at once for one that came before).
void waitForStopRequest();

// Called when the service has stopped and closed its database. On Windows
// the system ends the program as soon as its handler of a console's closing
// (or a log-off, a shutdown) returns: the handler waits for this, a few
// seconds at most.
void stopRequestsDone();

} // namespace lanxing::server
