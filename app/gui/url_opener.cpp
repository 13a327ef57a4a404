// SPDX-License-Identifier: MIT
#include "app/gui/url_opener.h"

#include <QUrl>

#ifdef _WIN32
#  include <windows.h>
#  include <shellapi.h>
#  include <string>
#else
#  include <QDesktopServices>
#endif

namespace lanxing {

void openInBrowser(const QUrl& url)
{
#ifdef _WIN32
    // The address goes to the shell fully percent-encoded, as a wide string.
    const std::wstring address = url.toString(QUrl::FullyEncoded).toStdWString();
    ShellExecuteW(nullptr, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
#else
    // This hands the address to the desktop's handler for its scheme.
    QDesktopServices::openUrl(url);
#endif
}

} // namespace lanxing
