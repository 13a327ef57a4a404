// SPDX-License-Identifier: MIT
#pragma once

class QUrl;

namespace lanxing {

// Opens a web address in the user's browser without waiting for it: on
// Windows through the shell's "open" action (ShellExecuteW, window shown
// normally), elsewhere through the desktop's URL handler.
void openInBrowser(const QUrl& url);

} // namespace lanxing
