// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>

namespace lanxing {

// True when standard input is a terminal someone can answer from.
bool standardInputIsTerminal();
// True when standard output goes to a terminal (not a file or a pipe).
bool standardOutputIsTerminal();

// Ctrl+C (and SIGTERM) set `*flag` from now on. On POSIX systems a read from
// the terminal that is waiting is interrupted too, so a prompt gives up.
void catchInterrupts(std::atomic<bool>* flag);

// True when a window can be shown: on X11 and Wayland systems a display is
// named (DISPLAY, WAYLAND_DISPLAY) or Qt is told which platform to use
// (QT_QPA_PLATFORM, e.g. offscreen); Windows and macOS always have one.
// The values are those of the environment variables, null when unset.
bool graphicalSessionAvailable(const char* display, const char* waylandDisplay, const char* qtPlatform);
// The same, read from this process's environment.
bool graphicalSessionAvailable();

// A program built as a window program (the Windows GUI subsystem) starts
// without a console, so what it writes to standard output and error goes
// nowhere even when it was started from a console window. This joins the
// console of the process that started it and connects standard output and
// error, where they have no handle of their own, to it; streams redirected
// to a file or a pipe stay where they were. What std::cout and std::cerr
// write to a console reaches it as Unicode, whatever its code page (the
// program's texts are UTF-8). Standard input stays unconnected: the shell that
// started a window program does not wait for it and goes on reading the
// console, so no answer typed there would reliably reach the program.
// Elsewhere, and without such a console, nothing changes.
void attachToParentConsole();

} // namespace lanxing
